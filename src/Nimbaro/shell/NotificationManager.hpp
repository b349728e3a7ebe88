#pragma once

#include <functional>
#include <memory>
#include <set>

#include "platform/async/Task.hpp"
#include "platform/notify/NotificationCategory.hpp"
#include "platform/notify/UserNotificationCenter.hpp"
#include "platform/notify/UserNotificationCenterDelegate.hpp"

namespace nb {

// The application's delegate of the desktop notification centre: it declares the alert
// categories with their buttons and asks the user's permission to notify, registering for
// pushed notifications when it is given. Main thread only.
class NotificationManager final : public UserNotificationCenterDelegate {
 public:
  // The process's manager on the current notification centre; made on first use and kept.
  static NotificationManager& shared();
  static std::shared_ptr<NotificationManager> sharedPointer();

  // `registerForRemoteNotifications` runs when permission is given (the application's
  // registration by default).
  explicit NotificationManager(UserNotificationCenter& center,
                               std::function<void()> registerForRemoteNotifications = {});
  NotificationManager(const NotificationManager&) = delete;
  NotificationManager& operator=(const NotificationManager&) = delete;

  // The centre, taken when the manager was made.
  UserNotificationCenter& center;

  // The five alert categories with their buttons; no side effect.
  static std::set<NotificationCategory> makeCategories();

  // Asks for alert, sound and badge permission and waits for the answer. Granted: registers
  // for pushed notifications and gives true. Refused: false, silently. A request that fails
  // is logged in the "push" category and gives false. Never throws.
  Task<bool> requestAuthorization();

 private:
  std::function<void()> registerForRemoteNotifications_;
};

}  // namespace nb
