#include "platform/ui/TextEntryAlert.hpp"

#include <gtkmm.h>

#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/ui/AccessibleText.hpp"
#include "platform/ui/ModalDialog.hpp"

namespace nb {

namespace {

std::optional<std::size_t> cancelButton(const std::vector<std::string>& buttons) {
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i] == TextEntryAlert::cancelTitle) return i;
  }
  return std::nullopt;
}

}  // namespace

void TextEntryAlert::run(Configuration configuration, std::function<void(Response)> completion) {
  if (configuration.buttons.empty()) {
    throw std::invalid_argument("a text-entry alert needs at least one button");
  }
  auto dialog = std::make_shared<Gtk::MessageDialog>(
      configuration.messageText, false, Gtk::MessageType::INFO, Gtk::ButtonsType::NONE, true);
  dialog->set_secondary_text(configuration.informativeText);
  // The default button goes last, at the right end of the row, as on this desktop's dialogs;
  // each button still answers with its index in the configuration.
  for (std::size_t i = configuration.buttons.size(); i-- > 0;) {
    dialog->add_button(configuration.buttons[i], static_cast<int>(i));
  }
  dialog->set_default_response(0);

  auto* field = Gtk::make_managed<Gtk::Entry>();
  field->set_placeholder_text(configuration.placeholder);
  // Named by the question it answers; the placeholder tells what to type.
  AccessibleText::name(*field, configuration.messageText);
  AccessibleText::describe(*field, configuration.messageText, configuration.placeholder);
  field->set_size_request(configuration.fieldWidth, configuration.fieldHeight);
  field->set_halign(Gtk::Align::CENTER);
  // Enter in the field chooses the default (first) button.
  field->set_activates_default(true);
  dialog->get_message_area()->append(*field);

  const std::optional<std::size_t> cancel = cancelButton(configuration.buttons);
  const std::size_t buttonCount = configuration.buttons.size();
  ModalDialog::present(
      dialog, [field, cancel, buttonCount, completion = std::move(completion)](int response) {
        Response answer;
        if (response >= 0 && static_cast<std::size_t>(response) < buttonCount) {
          answer.button = static_cast<std::size_t>(response);
        } else {
          answer.button = cancel;
        }
        answer.text = field->get_text();
        if (completion) completion(std::move(answer));
      });
  // Typing goes to the field at once.
  dialog->set_focus(*field);
  field->grab_focus();
}

}  // namespace nb
