#include "platform/speech/PocketSphinxRecognizer.hpp"

#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <thread>

namespace nb {

namespace {

struct ConfigFree {
  void operator()(cmd_ln_t* c) const { cmd_ln_free_r(c); }
};
struct DecoderFree {
  void operator()(ps_decoder_t* d) const { ps_free(d); }
};

class PocketSphinxTask final : public SpeechRecognitionTask {
 public:
  PocketSphinxTask(std::string modelDirectory,
                   std::shared_ptr<AudioBufferRecognitionRequest> request,
                   SpeechRecognizer::ResultHandler handler)
      : request_(std::move(request)) {
    thread_ = std::thread([this, dir = std::move(modelDirectory), handler = std::move(handler)] {
      run(dir, handler);
    });
  }
  ~PocketSphinxTask() override {
    cancel();
    if (thread_.joinable()) thread_.join();
  }

  void cancel() override {
    cancelled_ = true;
    request_->cancel();
  }

 private:
  void run(const std::string& dir, const SpeechRecognizer::ResultHandler& handler) {
    auto deliver = [&](std::optional<SpeechRecognitionResult> result,
                       std::optional<std::string> error) {
      if (!cancelled_) handler(result, error);
    };
    std::unique_ptr<cmd_ln_t, ConfigFree> config(
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", (dir + "/en-us").c_str(), "-lm",
                    (dir + "/en-us.lm.bin").c_str(), "-dict", (dir + "/cmudict-en-us.dict").c_str(),
                    "-logfn", "/dev/null", nullptr));
    std::unique_ptr<ps_decoder_t, DecoderFree> decoder(config ? ps_init(config.get()) : nullptr);
    if (!decoder || ps_start_utt(decoder.get()) < 0) {
      deliver(std::nullopt, "The speech model could not be loaded.");
      return;
    }
    std::vector<float> samples;
    std::vector<int16> pcm;
    std::string last;
    while (request_->takeAudio(samples)) {
      pcm.resize(samples.size());
      std::transform(samples.begin(), samples.end(), pcm.begin(), [](float s) {
        return static_cast<int16>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
      });
      ps_process_raw(decoder.get(), pcm.data(), pcm.size(), FALSE, FALSE);
      if (!request_->shouldReportPartialResults) continue;
      const char* hyp = ps_get_hyp(decoder.get(), nullptr);
      if (hyp && *hyp && last != hyp) {
        last = hyp;
        deliver(SpeechRecognitionResult{last, false}, std::nullopt);
      }
    }
    if (cancelled_ || request_->isCancelled()) return;
    ps_end_utt(decoder.get());
    const char* hyp = ps_get_hyp(decoder.get(), nullptr);
    if (!hyp || !*hyp) {
      deliver(std::nullopt, "No speech detected");
      return;
    }
    deliver(SpeechRecognitionResult{hyp, true}, std::nullopt);
  }

  std::shared_ptr<AudioBufferRecognitionRequest> request_;
  std::atomic<bool> cancelled_{false};
  std::thread thread_;
};

}  // namespace

std::string PocketSphinxRecognizer::defaultModelDirectory() {
  return NB_SPEECH_MODEL_DIR;
}

PocketSphinxRecognizer::PocketSphinxRecognizer(std::string modelDirectory)
    : modelDirectory_(std::move(modelDirectory)) {}

bool PocketSphinxRecognizer::isAvailable() const {
  namespace fs = std::filesystem;
  std::error_code ec;
  return fs::is_directory(modelDirectory_ + "/en-us", ec) &&
         fs::is_regular_file(modelDirectory_ + "/en-us.lm.bin", ec) &&
         fs::is_regular_file(modelDirectory_ + "/cmudict-en-us.dict", ec);
}

std::shared_ptr<SpeechRecognitionTask> PocketSphinxRecognizer::recognitionTask(
    std::shared_ptr<AudioBufferRecognitionRequest> request, ResultHandler handler) {
  return std::make_shared<PocketSphinxTask>(modelDirectory_, std::move(request),
                                            std::move(handler));
}

std::shared_ptr<SpeechRecognizer> SpeechRecognizer::make(const std::string& locale) {
  if (locale != "en-US") return nullptr;
  return std::make_shared<PocketSphinxRecognizer>();
}

}  // namespace nb
