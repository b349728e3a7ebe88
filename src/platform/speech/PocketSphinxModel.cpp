/*
 * Keeps one PocketSphinx decoder per model folder for the life of the process. shared() finds or
 * creates the folder's model in a process-wide registry. acquire() lets one caller at a time use
 * the decoder through busy_ and changed_, loads it on first use, and resets its cepstral mean
 * before returning a Lease. When the Lease is destroyed it ends any open utterance and calls
 * release(), which wakes the next waiter. wake() only makes waiters ask their `abandoned` again.
 */
#include "platform/speech/PocketSphinxModel.hpp"

#include <pocketsphinx.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

namespace nb {

namespace {

struct ConfigFree {
  void operator()(cmd_ln_t* c) const { cmd_ln_free_r(c); }
};
struct DecoderFree {
  void operator()(ps_decoder_t* d) const { ps_free(d); }
};

// Raised only after a config and a decoder both came up, so failed loads are not counted.
std::atomic<std::size_t> loadCount{0};

// The models of the process by folder. Recognitions hold their model too, so one that still
// runs while the process exits keeps its decoder.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<PocketSphinxModel>> models;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

// The loaded decoder and the cepstral mean it started with. The decoder adapts that mean to
// the audio it hears; putting it back before each recognition makes every recognition start
// like a freshly loaded decoder.
struct PocketSphinxModel::Decoder {
  std::unique_ptr<cmd_ln_t, ConfigFree> config;
  std::unique_ptr<ps_decoder_t, DecoderFree> decoder;
  std::vector<mfcc_t> initialMean;

  static std::unique_ptr<Decoder> load(const std::string& dir) {
    auto d = std::make_unique<Decoder>();
    // The three paths match the layout filesExist() checks; the library's log is sent to
    // /dev/null.
    d->config.reset(cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", (dir + "/en-us").c_str(), "-lm",
                                (dir + "/en-us.lm.bin").c_str(), "-dict",
                                (dir + "/cmudict-en-us.dict").c_str(), "-logfn", "/dev/null",
                                nullptr));
    if (!d->config) return nullptr;
    d->decoder.reset(ps_init(d->config.get()));
    if (!d->decoder) return nullptr;
    // Without a live mean structure initialMean stays empty and restoreInitialState() does
    // nothing.
    if (cmn_t* cmn = liveMean(*d)) {
      d->initialMean.resize(std::size_t(cmn->veclen));
      cmn_live_get(cmn, d->initialMean.data());
    }
    ++loadCount;
    return d;
  }

  static cmn_t* liveMean(const Decoder& d) {
    feat_t* feat = ps_get_feat(d.decoder.get());
    return feat ? feat->cmn_struct : nullptr;
  }

  void restoreInitialState() {
    cmn_t* cmn = liveMean(*this);
    if (cmn && !initialMean.empty()) cmn_live_set(cmn, initialMean.data());
  }
};

std::shared_ptr<PocketSphinxModel> PocketSphinxModel::shared(const std::string& directory) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  // operator[] adds a null entry for a new folder, filled just below; entries are never removed,
  // so every later call for the folder gets this same model.
  auto& model = r.models[directory];
  if (!model) model = std::make_shared<PocketSphinxModel>(directory);
  return model;
}

std::size_t PocketSphinxModel::loads() {
  return loadCount.load();
}

PocketSphinxModel::PocketSphinxModel(std::string directory) : directory_(std::move(directory)) {}

PocketSphinxModel::~PocketSphinxModel() = default;

bool PocketSphinxModel::filesExist() const {
  namespace fs = std::filesystem;
  // The error_code overloads make a missing or unreadable path count as absent instead of
  // throwing.
  std::error_code ec;
  return fs::is_directory(directory_ + "/en-us", ec) &&
         fs::is_regular_file(directory_ + "/en-us.lm.bin", ec) &&
         fs::is_regular_file(directory_ + "/cmudict-en-us.dict", ec);
}

std::optional<PocketSphinxModel::Lease> PocketSphinxModel::acquire(
    const std::function<bool()>& abandoned) {
  std::unique_lock lock(mutex_);
  // Also ends the wait when the caller gives up; release() and wake() are what wake it to check.
  changed_.wait(lock, [&] { return !busy_ || abandoned(); });
  if (abandoned()) return std::nullopt;
  // Set before the lock is dropped for loading, so other callers wait instead of loading a second
  // decoder.
  busy_ = true;
  if (!decoder_) {
    // Loading takes seconds: others wait for the decoder, but may give up meanwhile.
    lock.unlock();
    std::unique_ptr<Decoder> loaded = Decoder::load(directory_);
    lock.lock();
    // A failed load leaves decoder_ null, so the next acquire tries again; a load that succeeded
    // but was abandoned is kept for the next caller.
    decoder_ = std::move(loaded);
    if (!decoder_ || abandoned()) {
      busy_ = false;
      changed_.notify_all();
      return std::nullopt;
    }
  }
  decoder_->restoreInitialState();
  return Lease(*this);
}

void PocketSphinxModel::wake() {
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

void PocketSphinxModel::release() {
  {
    std::lock_guard lock(mutex_);
    busy_ = false;
  }
  changed_.notify_all();
}

PocketSphinxModel::Lease::Lease(Lease&& other) noexcept
    : model_(std::exchange(other.model_, nullptr)),
      inUtterance_(std::exchange(other.inUtterance_, false)) {}

PocketSphinxModel::Lease::~Lease() {
  if (!model_) return;
  // Ended before release so the next lease never finds an utterance open.
  if (inUtterance_) ps_end_utt(decoder());
  model_->release();
}

ps_decoder_s* PocketSphinxModel::Lease::decoder() const {
  return model_->decoder_->decoder.get();
}

bool PocketSphinxModel::Lease::beginUtterance() {
  // Starting again discards the words of an utterance still open.
  if (inUtterance_) endUtterance();
  inUtterance_ = ps_start_utt(decoder()) >= 0;
  return inUtterance_;
}

std::string PocketSphinxModel::Lease::endUtterance() {
  if (!inUtterance_) return {};
  inUtterance_ = false;
  ps_end_utt(decoder());
  // Read after ps_end_utt, so the hypothesis covers the whole utterance; null gives an empty
  // string.
  const char* hyp = ps_get_hyp(decoder(), nullptr);
  return hyp ? std::string(hyp) : std::string();
}

}  // namespace nb
