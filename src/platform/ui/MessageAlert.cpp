/*
 * Builds a warning dialog with one OK button and an optional secondary line, then hands it to
 * ModalDialog::present, which shows it over the active window and runs the callback on its first
 * response.
 */
#include "platform/ui/MessageAlert.hpp"

#include <gtkmm.h>

#include <memory>
#include <utility>

#include "platform/ui/ModalDialog.hpp"

namespace nb {

void MessageAlert::show(const std::string& message, const std::string& detail,
                        std::function<void()> dismissed) {
  auto dialog = std::make_shared<Gtk::MessageDialog>(message, false, Gtk::MessageType::WARNING,
                                                     Gtk::ButtonsType::OK, false);
  if (!detail.empty()) dialog->set_secondary_text(detail);
  dialog->set_default_response(Gtk::ResponseType::OK);
  // The response code is ignored, so OK, Escape and the close button all end in the same single
  // call to `dismissed`.
  ModalDialog::present(dialog, [dismissed = std::move(dismissed)](int) {
    if (dismissed) dismissed();
  });
}

}  // namespace nb
