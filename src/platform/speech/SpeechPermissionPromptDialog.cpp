#include "platform/speech/SpeechPermissionPromptDialog.hpp"

#include <gtkmm.h>

#include <memory>
#include <utility>

#include "platform/ui/ModalDialog.hpp"

namespace nb {

SpeechPermissions::Prompt SpeechPermissionPromptDialog::prompt(std::string applicationName) {
  return [applicationName](SpeechPermissions::Kind kind, std::function<void(bool)> answer) {
    const bool speech = kind == SpeechPermissions::Kind::speechRecognition;
    auto dialog = std::make_shared<Gtk::MessageDialog>(
        "“" + applicationName + "” would like to " +
            (speech ? "use speech recognition" : "access the microphone"),
        false, Gtk::MessageType::QUESTION, Gtk::ButtonsType::NONE, false);
    dialog->set_secondary_text(
        speech ? "Your speech is turned into text on this computer for dictation."
               : "The microphone is used while you dictate a question.");
    dialog->add_button("Don't Allow", Gtk::ResponseType::REJECT);
    dialog->add_button("Allow", Gtk::ResponseType::ACCEPT);
    dialog->set_default_response(Gtk::ResponseType::ACCEPT);
    ModalDialog::present(dialog, [answer = std::move(answer)](int response) {
      if (answer) answer(response == Gtk::ResponseType::ACCEPT);
    });
  };
}

}  // namespace nb
