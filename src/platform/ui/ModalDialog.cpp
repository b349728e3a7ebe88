#include "platform/ui/ModalDialog.hpp"

#include <glibmm/main.h>
#include <gtkmm/application.h>

#include <utility>

namespace nb {

void ModalDialog::present(std::shared_ptr<Gtk::Dialog> dialog, std::function<void(int)> answered) {
  if (auto app = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default())) {
    if (Gtk::Window* parent = app->get_active_window()) dialog->set_transient_for(*parent);
    app->add_window(*dialog);
  }
  Gtk::Dialog* shown = dialog.get();
  shown->signal_response().connect(
      [dialog = std::move(dialog), answered = std::move(answered)](int response) mutable {
        if (!dialog) return;  // answered already
        dialog->hide();
        if (answered) std::exchange(answered, nullptr)(response);
        Glib::signal_idle().connect_once([keep = std::move(dialog)]() mutable { keep.reset(); });
      });
  shown->show();
}

}  // namespace nb
