#include "platform/notify/AuthorizationPromptDialog.hpp"

#include <optional>
#include <string>
#include <utility>

#include "platform/ui/AllowQuestionDialog.hpp"

namespace nb {

UserNotificationCenter::Prompt AuthorizationPromptDialog::prompt(std::string applicationName) {
  return [applicationName](unsigned, std::function<void(std::optional<bool>)> answer) {
    const std::string message = "“" + applicationName + "” would like to send you notifications";
    const std::string detail = "Notifications may include alerts, sounds and badges.";
    // The launch waits for the answer (the hotkey is registered after it): the question is
    // modal for the window the user works in and stays in front of it, where a click into any
    // window cannot bury it.
    AllowQuestionDialog::askModal(message, detail, std::move(answer));
  };
}

}  // namespace nb
