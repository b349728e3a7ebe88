#pragma once

#include <string>
#include <vector>

#include "platform/notify/NotificationAction.hpp"

namespace nb {

// A kind of notification with its buttons. A notification names its category by identifier.
struct NotificationCategory {
  enum Option : unsigned {
    none = 0,
    customDismissAction = 1 << 0,  // the delegate also hears when the user dismisses it
  };

  std::string identifier;
  std::vector<NotificationAction> actions;
  unsigned options = none;

  bool operator==(const NotificationCategory&) const = default;
  // Categories form a set by identifier.
  bool operator<(const NotificationCategory& other) const { return identifier < other.identifier; }
};

}  // namespace nb
