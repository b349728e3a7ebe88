/*
 * Builds the prompt that SpeechPermissions installs. The returned callable keeps its own copy of
 * the application name and picks the question and explanation from the kind asked. It shows them
 * through AllowQuestionDialog and turns the dialog's optional answer into a bool, where no answer
 * is a refusal.
 */
#include "platform/speech/SpeechPermissionPromptDialog.hpp"

#include <optional>
#include <utility>

#include "platform/ui/AllowQuestionDialog.hpp"

namespace nb {

SpeechPermissions::Prompt SpeechPermissionPromptDialog::prompt(std::string applicationName) {
  return [applicationName](SpeechPermissions::Kind kind, std::function<void(bool)> answer) {
    // Any kind other than speechRecognition gets the microphone wording.
    const bool speech = kind == SpeechPermissions::Kind::speechRecognition;
    AllowQuestionDialog::ask("“" + applicationName + "” would like to " +
                                 (speech ? "use speech recognition" : "access the microphone"),
                             speech
                                 ? "Your speech is turned into text on this computer for dictation."
                                 : "The microphone is used while you dictate a question.",
                             [answer = std::move(answer)](std::optional<bool> granted) {
                               // A closed question counts as "Don't Allow"; the next
                               // request asks again anyway.
                               if (answer) answer(granted.value_or(false));
                             });
  };
}

}  // namespace nb
