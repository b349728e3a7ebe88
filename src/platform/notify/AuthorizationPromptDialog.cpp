#include "platform/notify/AuthorizationPromptDialog.hpp"

#include <gtkmm.h>

#include <memory>
#include <utility>

namespace nb {

namespace {

Gtk::Window* activeWindowOfApplication() {
  auto app = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
  if (!app) return nullptr;
  return app->get_active_window();
}

}  // namespace

UserNotificationCenter::Prompt AuthorizationPromptDialog::prompt(std::string applicationName) {
  return [applicationName](unsigned, std::function<void(bool)> answer) {
    auto dialog = std::make_shared<Gtk::MessageDialog>(
        "“" + applicationName + "” would like to send you notifications", false,
        Gtk::MessageType::QUESTION, Gtk::ButtonsType::NONE, false);
    dialog->set_secondary_text("Notifications may include alerts, sounds and badges.");
    dialog->add_button("Don't Allow", Gtk::ResponseType::REJECT);
    dialog->add_button("Allow", Gtk::ResponseType::ACCEPT);
    dialog->set_default_response(Gtk::ResponseType::ACCEPT);
    if (Gtk::Window* parent = activeWindowOfApplication()) dialog->set_transient_for(*parent);
    if (auto app = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default())) {
      app->add_window(*dialog);
    }
    // The dialog keeps itself alive until the user has answered (or closed it).
    dialog->signal_response().connect([dialog, answer = std::move(answer)](int response) mutable {
      dialog->hide();
      const bool granted = response == Gtk::ResponseType::ACCEPT;
      if (answer) std::exchange(answer, nullptr)(granted);
      Glib::signal_idle().connect_once([keep = std::move(dialog)]() mutable { keep.reset(); });
    });
    dialog->show();
  };
}

}  // namespace nb
