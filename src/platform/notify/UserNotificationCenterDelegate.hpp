#pragma once

namespace nb {

// Receives what happens to the application's notifications. The presentation and response
// callbacks are added together with the notification delivery itself.
class UserNotificationCenterDelegate {
 public:
  virtual ~UserNotificationCenterDelegate() = default;
};

}  // namespace nb
