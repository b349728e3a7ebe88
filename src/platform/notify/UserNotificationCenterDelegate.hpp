#pragma once

#include <functional>

#include "platform/notify/UserNotification.hpp"
#include "platform/notify/UserNotificationResponse.hpp"

namespace nb {

class UserNotificationCenter;

// Receives what happens to the application's notifications. Both callbacks run on the main
// thread; each must call its completion handler exactly once.
class UserNotificationCenterDelegate {
 public:
  // How a notification that arrives while the application is in front is shown.
  enum PresentationOption : unsigned {
    none = 0,
    banner = 1 << 0,
    sound = 1 << 1,
    badge = 1 << 2,
    list = 1 << 3,
  };

  virtual ~UserNotificationCenterDelegate() = default;

  // A notification arrives while a window of the application is active; the options decide
  // whether it is shown (banner or list) or not (neither). Without an override nothing shows.
  virtual void willPresent(UserNotificationCenter& center, const UserNotification& notification,
                           std::function<void(unsigned options)> completionHandler) {
    (void)center;
    (void)notification;
    if (completionHandler) completionHandler(none);
  }

  // The user answered a notification.
  virtual void didReceive(UserNotificationCenter& center, const UserNotificationResponse& response,
                          std::function<void()> completionHandler) {
    (void)center;
    (void)response;
    if (completionHandler) completionHandler();
  }
};

}  // namespace nb
