#pragma once

#include <string>

namespace nb {

// A button of a notification.
struct NotificationAction {
  enum Option : unsigned {
    none = 0,
    foreground = 1 << 0,   // choosing it brings the application to the front
    destructive = 1 << 1,  // drawn as a destructive choice
  };

  std::string identifier;
  std::string title;
  unsigned options = none;

  bool operator==(const NotificationAction&) const = default;
};

}  // namespace nb
