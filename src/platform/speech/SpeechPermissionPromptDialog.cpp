#include "platform/speech/SpeechPermissionPromptDialog.hpp"

#include <utility>

#include "platform/ui/AllowQuestionDialog.hpp"

namespace nb {

SpeechPermissions::Prompt SpeechPermissionPromptDialog::prompt(std::string applicationName) {
  return [applicationName](SpeechPermissions::Kind kind, std::function<void(bool)> answer) {
    const bool speech = kind == SpeechPermissions::Kind::speechRecognition;
    AllowQuestionDialog::ask("“" + applicationName + "” would like to " +
                                 (speech ? "use speech recognition" : "access the microphone"),
                             speech
                                 ? "Your speech is turned into text on this computer for dictation."
                                 : "The microphone is used while you dictate a question.",
                             std::move(answer));
  };
}

}  // namespace nb
