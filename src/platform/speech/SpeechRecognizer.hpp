#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/speech/AudioEngine.hpp"

namespace nb {

// Audio handed to a recognizer as it is captured. append() and endAudio() may be called from
// any thread (the capture thread appends); the recognizer takes the audio on its own thread.
class AudioBufferRecognitionRequest {
 public:
  bool shouldReportPartialResults = true;
  bool requiresOnDeviceRecognition = false;

  // Mono audio at 16 000 Hz is taken as it is; other formats are mixed down and resampled.
  void append(const AudioBuffer& buffer);
  // No more audio follows; the recognizer then gives its final result.
  void endAudio();

  // Recognizer side: waits for audio and moves it into `samples` (16 000 Hz mono). False once
  // the audio has ended and everything was taken, or the request was cancelled.
  bool takeAudio(std::vector<float>& samples);
  void cancel();
  bool isCancelled() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<float> queued_;
  bool ended_ = false;
  bool cancelled_ = false;
};

// The best transcription so far; final once the audio has ended and everything was heard.
struct SpeechRecognitionResult {
  std::string formattedString;
  bool isFinal = false;
};

// A running recognition. Cancelling stops it: no callback follows.
class SpeechRecognitionTask {
 public:
  virtual ~SpeechRecognitionTask() = default;
  virtual void cancel() = 0;
};

// A recognizer of one language. Results and errors come to the handler on the recognizer's
// own thread: partial results while audio arrives, then one final result or one error.
class SpeechRecognizer {
 public:
  using ResultHandler = std::function<void(const std::optional<SpeechRecognitionResult>& result,
                                           const std::optional<std::string>& error)>;

  virtual ~SpeechRecognizer() = default;
  virtual bool isAvailable() const = 0;
  virtual bool supportsOnDeviceRecognition() const = 0;
  virtual std::shared_ptr<SpeechRecognitionTask> recognitionTask(
      std::shared_ptr<AudioBufferRecognitionRequest> request, ResultHandler handler) = 0;

  // The system's recognizer for `locale` ("en-US"), or none when there is none for it.
  static std::shared_ptr<SpeechRecognizer> make(const std::string& locale);
};

}  // namespace nb
