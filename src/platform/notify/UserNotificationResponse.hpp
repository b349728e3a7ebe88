#pragma once

#include <string>
#include <string_view>

#include "platform/notify/UserNotification.hpp"

namespace nb {

// The user's answer to a notification: one of its category's buttons, a click on the
// notification itself, or dismissing it.
struct UserNotificationResponse {
  // A click on the notification's body.
  static constexpr std::string_view defaultActionIdentifier = "default";
  // The user closed it (only for categories that ask to hear about it).
  static constexpr std::string_view dismissActionIdentifier = "dismiss";

  UserNotification notification;
  std::string actionIdentifier;
};

}  // namespace nb
