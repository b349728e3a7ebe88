#include "platform/ui/AllowQuestionDialog.hpp"

#include <gtkmm.h>

#include <memory>
#include <utility>

#include "platform/ui/ModalDialog.hpp"

namespace nb {

void AllowQuestionDialog::ask(const std::string& message, const std::string& detail,
                              std::function<void(std::optional<bool>)> answer) {
  auto dialog = std::make_shared<Gtk::MessageDialog>(message, false, Gtk::MessageType::QUESTION,
                                                     Gtk::ButtonsType::NONE, false);
  dialog->set_secondary_text(detail);
  dialog->add_button("Don't Allow", Gtk::ResponseType::REJECT);
  dialog->add_button("Allow", Gtk::ResponseType::ACCEPT);
  dialog->set_default_response(Gtk::ResponseType::ACCEPT);
  ModalDialog::present(dialog, [answer = std::move(answer)](int response) {
    if (!answer) return;
    if (response == Gtk::ResponseType::ACCEPT) return answer(true);
    if (response == Gtk::ResponseType::REJECT) return answer(false);
    answer(std::nullopt);  // closed (Escape, the close button) without an answer
  });
}

}  // namespace nb
