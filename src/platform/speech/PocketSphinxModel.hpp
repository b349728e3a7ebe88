#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct ps_decoder_s;

namespace nb {

// The US English model of one folder (acoustic model, language model, dictionary) in one
// PocketSphinx decoder, loaded the first time a recognition needs it and then kept for the
// rest of the process: loading takes seconds, so no later recognition loads it again. The
// decoder serves one recognition at a time; each lease starts from the state the decoder had
// right after loading, so a recognition hears the same as it would with a decoder of its own.
// Any thread.
class PocketSphinxModel {
 public:
  // The one model of `directory` in this process (not loaded yet when it is new).
  static std::shared_ptr<PocketSphinxModel> shared(const std::string& directory);
  // How many times a decoder was loaded in this process, over every folder.
  static std::size_t loads();

  explicit PocketSphinxModel(std::string directory);
  ~PocketSphinxModel();
  PocketSphinxModel(const PocketSphinxModel&) = delete;
  PocketSphinxModel& operator=(const PocketSphinxModel&) = delete;

  const std::string& directory() const { return directory_; }
  // True when the model's files are there.
  bool filesExist() const;

  // The decoder, for one recognition; given back when the lease goes. An utterance still open
  // then is ended.
  class Lease {
   public:
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    ~Lease();

    ps_decoder_s* decoder() const;
    // Starts an utterance; false when the decoder refuses.
    bool beginUtterance();
    // Ends the utterance; its words, empty when it held none.
    std::string endUtterance();

   private:
    friend class PocketSphinxModel;
    explicit Lease(PocketSphinxModel& model) : model_(&model) {}
    PocketSphinxModel* model_;
    bool inUtterance_ = false;
  };

  // Waits until no other recognition holds the decoder, loading it on the first call. None
  // when `abandoned` gives true (it is asked again whenever wake() is called) or the model does
  // not load; a load that failed is tried again by the next call.
  std::optional<Lease> acquire(const std::function<bool()>& abandoned);
  // A waiter's `abandoned` may have changed.
  void wake();

 private:
  struct Decoder;

  void release();

  const std::string directory_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;
  std::unique_ptr<Decoder> decoder_;
};

}  // namespace nb
