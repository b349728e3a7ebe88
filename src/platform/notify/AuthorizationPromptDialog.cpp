#include "platform/notify/AuthorizationPromptDialog.hpp"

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
