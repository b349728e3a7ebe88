#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/async/Task.hpp"
#include "platform/foundation/Published.hpp"
#include "platform/speech/AudioEngine.hpp"
#include "platform/speech/SpeechPermissions.hpp"
#include "platform/speech/SpeechRecognizer.hpp"

namespace nb {

// Speech from the microphone as text for the assistant's question field. The assistant view
// owns one for its whole life: its microphone button and Ctrl+D call toggle(), sending calls
// stop(), the transcript is copied into the field while recording and `error` is shown in an
// alert. Main thread only, except the audio tap, which runs on the capture thread.
class SpeechDictation : public ObservableObject {
 public:
  // The system's US English recognizer, microphone and stored permissions.
  SpeechDictation();
  // On the given services (tests). `recognizer` may be null (no recognizer for the language).
  SpeechDictation(std::shared_ptr<SpeechRecognizer> recognizer,
                  std::unique_ptr<AudioEngine> audioEngine, SpeechPermissions& permissions);
  ~SpeechDictation();
  SpeechDictation(const SpeechDictation&) = delete;
  SpeechDictation& operator=(const SpeechDictation&) = delete;

  Published<std::string> transcript{std::string(), this};
  Published<bool> isRecording{false, this};
  Published<std::optional<std::string>> error{std::nullopt, this};
  Published<bool> permissionDenied{false, this};

  // Stops while recording; otherwise starts a task that awaits start(). Returns at once.
  void toggle();
  // Starts recording; failures end up in `error`. Opening the microphone does not hold up the
  // main thread: recording begins once it is open.
  Task<void> start();
  // Ends recording and lets the recognizer finish. While a start waits for the microphone to
  // open, that start ends here without recording.
  void stop();

  // The texts set in `error`.
  static constexpr const char* unavailableText = "Speech recognition isn't available right now.";
  static constexpr const char* speechPermissionText =
      "Speech recognition permission required. Start dictation again and choose Allow when "
      "Nimbaro asks.";
  static constexpr const char* microphonePermissionText =
      "Microphone access required. Start dictation again and choose Allow when Nimbaro asks.";
  static constexpr const char* microphoneStartPrefix = "Couldn't start the microphone: ";
  static constexpr const char* recognitionStoppedText =
      "Recognition stopped unexpectedly. Try again.";

 private:
  // The request the capture thread appends to; replaced and read under the lock.
  struct CurrentRequest {
    std::mutex mutex;
    std::shared_ptr<AudioBufferRecognitionRequest> request;
  };

  Task<SpeechPermissions::RecognizerStatus> requestSpeechAuth();
  Task<bool> requestMicAccess();
  // False when a later start or a stop took over while the microphone opened; throws
  // AudioEngineError when it did not open.
  Task<bool> startRecognition(SpeechRecognizer& recognizer);
  Task<std::optional<std::string>> openMicrophone();
  void handleRecognition(const std::optional<SpeechRecognitionResult>& result,
                         const std::optional<std::string>& failure, std::uint64_t generation);
  void teardown();
  std::shared_ptr<AudioBufferRecognitionRequest> request() const;
  void setRequest(std::shared_ptr<AudioBufferRecognitionRequest> request);

  const std::shared_ptr<SpeechRecognizer> recognizer_;
  const std::unique_ptr<AudioEngine> audioEngine_;
  SpeechPermissions& permissions_;
  std::shared_ptr<CurrentRequest> current_ = std::make_shared<CurrentRequest>();
  std::shared_ptr<SpeechRecognitionTask> task_;
  // Counts recognition set-ups (and stops of one whose microphone was opening); a callback or
  // an opened microphone of an earlier one is ignored.
  std::uint64_t generation_ = 0;
  // The current set-up waits for the microphone to open.
  bool microphoneOpening_ = false;
  // Held weakly by the recognizer's callbacks.
  std::shared_ptr<SpeechDictation*> life_ = std::make_shared<SpeechDictation*>(this);
};

}  // namespace nb
