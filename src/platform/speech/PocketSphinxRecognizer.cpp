#include "platform/speech/PocketSphinxRecognizer.hpp"

#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

namespace nb {

namespace {

// The decoder listens for the speaker falling silent after this many samples at a time.
constexpr std::size_t kSliceSamples = 1024;

// What a task's thread and the task share; the thread holds it for as long as it runs.
class Recognition {
 public:
  Recognition(std::shared_ptr<PocketSphinxModel> model,
              std::shared_ptr<AudioBufferRecognitionRequest> request,
              SpeechRecognizer::ResultHandler handler)
      : model_(std::move(model)), request_(std::move(request)), handler_(std::move(handler)) {}

  // After this returns the handler is not called again.
  void cancel() {
    {
      std::lock_guard lock(deliverMutex_);
      cancelled_ = true;
    }
    request_->cancel();
    model_->wake();
  }

  void run() {
    std::optional<PocketSphinxModel::Lease> lease =
        model_->acquire([this] { return request_->isCancelled(); });
    if (!lease) {
      if (!request_->isCancelled()) deliver(std::nullopt, "The speech model could not be loaded.");
      return;
    }
    if (!lease->beginUtterance()) {
      deliver(std::nullopt, "The speech model could not be loaded.");
      return;
    }
    ps_decoder_t* decoder = lease->decoder();
    std::vector<float> samples;
    std::vector<int16> pcm;
    std::string last;
    bool heardSpeech = false;
    while (request_->takeAudio(samples)) {
      pcm.resize(samples.size());
      std::transform(samples.begin(), samples.end(), pcm.begin(), [](float s) {
        return static_cast<int16>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
      });
      for (std::size_t at = 0; at < pcm.size(); at += kSliceSamples) {
        const std::size_t n = std::min(kSliceSamples, pcm.size() - at);
        ps_process_raw(decoder, pcm.data() + at, n, FALSE, FALSE);
        if (ps_get_in_speech(decoder)) {
          heardSpeech = true;
          reportPartial(decoder, last);
          continue;
        }
        if (!heardSpeech) continue;
        // The speaker fell silent: the utterance is over, and so is the recognition.
        heardSpeech = false;
        if (std::string words = lease->endUtterance(); !words.empty()) {
          deliver(SpeechRecognitionResult{std::move(words), true}, std::nullopt);
          return;
        }
        // A sound without words (a cough, a door): keep listening.
        if (!lease->beginUtterance()) {
          deliver(std::nullopt, "The speech model could not be loaded.");
          return;
        }
        last.clear();
      }
    }
    if (request_->isCancelled()) return;
    std::string words = lease->endUtterance();
    if (words.empty()) {
      deliver(std::nullopt, "No speech detected");
      return;
    }
    deliver(SpeechRecognitionResult{std::move(words), true}, std::nullopt);
  }

 private:
  // The growing hypothesis, when it changed since `last`.
  void reportPartial(ps_decoder_t* decoder, std::string& last) {
    if (!request_->shouldReportPartialResults) return;
    const char* hyp = ps_get_hyp(decoder, nullptr);
    if (hyp && *hyp && last != hyp) {
      last = hyp;
      deliver(SpeechRecognitionResult{last, false}, std::nullopt);
    }
  }

  void deliver(std::optional<SpeechRecognitionResult> result, std::optional<std::string> error) {
    // Held while the handler runs, so that cancel() returning means no call is under way; a
    // handler that cancels its own task finds the lock its own.
    std::lock_guard lock(deliverMutex_);
    if (!cancelled_) handler_(result, error);
  }

  const std::shared_ptr<PocketSphinxModel> model_;
  const std::shared_ptr<AudioBufferRecognitionRequest> request_;
  const SpeechRecognizer::ResultHandler handler_;
  std::recursive_mutex deliverMutex_;
  bool cancelled_ = false;
};

class PocketSphinxTask final : public SpeechRecognitionTask {
 public:
  explicit PocketSphinxTask(std::shared_ptr<Recognition> recognition)
      : recognition_(std::move(recognition)) {
    // Not joined: the thread may still be loading the model or finishing a block when the
    // task is dropped on the main thread, and it ends soon after the cancel by itself.
    std::thread([recognition = recognition_] { recognition->run(); }).detach();
  }
  ~PocketSphinxTask() override { cancel(); }

  void cancel() override { recognition_->cancel(); }

 private:
  std::shared_ptr<Recognition> recognition_;
};

}  // namespace

std::string PocketSphinxRecognizer::defaultModelDirectory() {
  return NB_SPEECH_MODEL_DIR;
}

PocketSphinxRecognizer::PocketSphinxRecognizer(std::string modelDirectory)
    : model_(PocketSphinxModel::shared(modelDirectory)) {}

bool PocketSphinxRecognizer::isAvailable() const {
  return model_->filesExist();
}

std::shared_ptr<SpeechRecognitionTask> PocketSphinxRecognizer::recognitionTask(
    std::shared_ptr<AudioBufferRecognitionRequest> request, ResultHandler handler) {
  return std::make_shared<PocketSphinxTask>(
      std::make_shared<Recognition>(model_, std::move(request), std::move(handler)));
}

std::shared_ptr<SpeechRecognizer> SpeechRecognizer::make(const std::string& locale) {
  if (locale != "en-US") return nullptr;
  return std::make_shared<PocketSphinxRecognizer>();
}

}  // namespace nb
