#include "platform/notify/AuthorizationPromptDialog.hpp"

#include <optional>
#include <utility>

#include "platform/ui/AllowQuestionDialog.hpp"

namespace nb {

UserNotificationCenter::Prompt AuthorizationPromptDialog::prompt(std::string applicationName) {
  return [applicationName](unsigned, std::function<void(std::optional<bool>)> answer) {
    AllowQuestionDialog::ask("“" + applicationName + "” would like to send you notifications",
                             "Notifications may include alerts, sounds and badges.",
                             std::move(answer));
  };
}

}  // namespace nb
