#include "platform/notify/AuthorizationPromptDialog.hpp"

#include <gtkmm/application.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/ui/AllowQuestionDialog.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"

namespace nb {

UserNotificationCenter::Prompt AuthorizationPromptDialog::prompt(std::string applicationName) {
  return [applicationName](unsigned, std::function<void(std::optional<bool>)> answer) {
    const std::string message = "“" + applicationName + "” would like to send you notifications";
    const std::string detail = "Notifications may include alerts, sounds and badges.";
    // The launch waits for the answer (the hotkey is registered after it): the question is
    // modal for the main window and stays in front of it, where a click into any window
    // cannot bury it. At the first launch the main window is not active yet when it is asked.
    // A window of ours that has the keyboard (the assistant's panel, say) keeps it: the
    // question then stands over that window as its own.
    auto gtkApp = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default());
    Gtk::Window* active = gtkApp ? gtkApp->get_active_window() : nullptr;
    if (active && active->get_visible() && active->is_active()) {
      AllowQuestionDialog::ask(message, detail, std::move(answer), *active);
      return;
    }
    Application* application = Application::current();
    const std::shared_ptr<Window> main = application ? application->currentMainWindow() : nullptr;
    if (auto* parent = dynamic_cast<Gtk::Window*>(main.get())) {
      AllowQuestionDialog::ask(message, detail, std::move(answer), *parent);
      return;
    }
    AllowQuestionDialog::ask(message, detail, std::move(answer));
  };
}

}  // namespace nb
