#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Date.hpp"

namespace nb {

// What a notification says: its texts, its category (which gives its buttons) and the extra
// values its sender attached.
struct UserNotificationContent {
  std::string title;
  std::string body;
  std::string categoryIdentifier;  // empty: no category
  // The sender's extra keys, as a JSON object (empty object when none).
  nlohmann::json userInfo = nlohmann::json::object();
};

// A notification to show, named by an identifier unique in this process.
struct UserNotificationRequest {
  std::string identifier;
  UserNotificationContent content;
};

// A notification as it was delivered.
struct UserNotification {
  Date date;
  UserNotificationRequest request;
};

}  // namespace nb
