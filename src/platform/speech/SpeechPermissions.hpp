#pragma once

#include <functional>
#include <memory>
#include <string_view>

namespace nb {

class DefaultsSuite;

// The user's permission to use speech recognition and the microphone. The desktop keeps no
// such permissions, so the application asks the user itself, through a prompt it installs,
// and keeps each answer in a defaults suite. A refusal is asked again at the next request:
// the prompt is where the user changes it. Main thread only; the answers are handed on
// through callbacks that may be called later.
class SpeechPermissions {
 public:
  // The recognizer's statuses, with the design's values.
  enum class RecognizerStatus { notDetermined = 0, denied = 1, restricted = 2, authorized = 3 };
  // The microphone's statuses, with the design's values.
  enum class MicrophoneStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };
  enum class Kind { speechRecognition, microphone };

  // Asks the user about `kind`; calls `answer` once with the choice (false when the question
  // is closed unanswered).
  using Prompt = std::function<void(Kind kind, std::function<void(bool granted)> answer)>;

  static constexpr std::string_view recognizerKey = "speech.recognizerAuthorization";
  static constexpr std::string_view microphoneKey = "speech.microphoneAuthorization";

  // The process's permissions, kept in the standard defaults suite.
  static SpeechPermissions& current();

  // Throws std::invalid_argument for a null suite.
  explicit SpeechPermissions(std::shared_ptr<DefaultsSuite> store);

  void setPrompt(Prompt prompt) { prompt_ = std::move(prompt); }

  RecognizerStatus recognizerStatus() const;
  MicrophoneStatus microphoneStatus() const;

  // Gives the stored authorization at once, or asks the user (while not authorized) and gives
  // and stores the answer. With no prompt installed, an unasked status stays not determined.
  void requestRecognizerAuthorization(std::function<void(RecognizerStatus)> done);
  // Gives true at once when authorized; otherwise asks and gives (and stores) the answer;
  // false when it cannot ask.
  void requestMicrophoneAccess(std::function<void(bool)> done);

 private:
  std::shared_ptr<DefaultsSuite> store_;
  Prompt prompt_;
};

}  // namespace nb
