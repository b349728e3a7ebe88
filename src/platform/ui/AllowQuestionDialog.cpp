/*
 * Builds an Allow or Don't Allow question as a GTK message dialog and hands it to ModalDialog
 * together with a callback that turns the dialog's response into an optional bool. ask and
 * askModal differ only in the owner given to ModalDialog.
 */
#include "platform/ui/AllowQuestionDialog.hpp"

#include <gtkmm.h>

#include <memory>
#include <utility>

#include "platform/ui/ModalDialog.hpp"

namespace nb {

namespace {

std::shared_ptr<Gtk::MessageDialog> question(const std::string& message,
                                             const std::string& detail) {
  auto dialog = std::make_shared<Gtk::MessageDialog>(message, false, Gtk::MessageType::QUESTION,
                                                     Gtk::ButtonsType::NONE, false);
  dialog->set_secondary_text(detail);
  dialog->add_button("Don't Allow", Gtk::ResponseType::REJECT);
  dialog->add_button("Allow", Gtk::ResponseType::ACCEPT);
  // Enter answers "Allow".
  dialog->set_default_response(Gtk::ResponseType::ACCEPT);
  return dialog;
}

// ACCEPT gives true and REJECT gives false; any other response gives none, and with an empty
// callback the response is dropped.
std::function<void(int)> answering(std::function<void(std::optional<bool>)> answer) {
  return [answer = std::move(answer)](int response) {
    if (!answer) return;
    if (response == Gtk::ResponseType::ACCEPT) return answer(true);
    if (response == Gtk::ResponseType::REJECT) return answer(false);
    answer(std::nullopt);  // closed (Escape, the close button) without an answer
  };
}

}  // namespace

void AllowQuestionDialog::ask(const std::string& message, const std::string& detail,
                              std::function<void(std::optional<bool>)> answer) {
  ModalDialog::present(question(message, detail), answering(std::move(answer)));
}

void AllowQuestionDialog::askModal(const std::string& message, const std::string& detail,
                                   std::function<void(std::optional<bool>)> answer) {
  ModalDialog::present(question(message, detail), answering(std::move(answer)),
                       ModalDialog::Owner::windowInUse);
}

}  // namespace nb
