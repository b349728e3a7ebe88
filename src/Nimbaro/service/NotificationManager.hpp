#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "Nimbaro/service/EventAlertsPatchRequest.hpp"
#include "platform/async/Task.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/notify/NotificationCategory.hpp"
#include "platform/notify/UserNotificationCenter.hpp"
#include "platform/notify/UserNotificationCenterDelegate.hpp"

namespace nb {

class SettingsStore;

// The application's delegate of the desktop notification centre: it declares the alert
// categories with their buttons, asks the user's permission to notify (registering for pushed
// notifications when it is given), decides by the alert settings whether a notification that
// arrives while the application is in front is shown, and carries out the user's answer:
// opening the ticker's or the article's page, or setting the alert inactive at the service.
// It keeps no state: every decision reads the settings and the notification at hand. Main
// thread only.
class NotificationManager final : public UserNotificationCenterDelegate {
 public:
  // The services the answers use; shared() binds them to the process's own.
  struct Environment {
    std::function<SettingsStore&()> settings;
    // Hands an address to the desktop (our own scheme comes back as a deep link).
    std::function<bool(const URL&)> openURL;
    // Brings the application to the front after a link of our own scheme was handed over;
    // unset where the link's own handler does that (the process's: it opens the page, then
    // brings its window forward once, with the notification's activation token).
    std::function<void()> activateApplication;
    // The signed-in user's id from the dashboard page.
    std::function<Task<std::optional<std::string>>()> currentUserId;
    // The service's event-alert PATCH.
    std::function<Task<void>(EventAlertsPatchRequest)> patchEventAlert;

    static Environment shared();
  };

  static constexpr const char* eventAlertsPath = "/api/push/event-alerts";
  static constexpr const char* newTargetSuffix = "&action=set_alert";

  // The process's manager on the current notification centre; made on first use and kept.
  static NotificationManager& shared();
  static std::shared_ptr<NotificationManager> sharedPointer();

  // `registerForRemoteNotifications` runs when permission is given (the application's
  // registration by default).
  explicit NotificationManager(UserNotificationCenter& center,
                               std::function<void()> registerForRemoteNotifications = {},
                               Environment environment = Environment::shared());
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

  // MARK: UserNotificationCenterDelegate

  // Nothing while the master switch or the category's own switch is off; banner, sound and
  // badge otherwise (also for a category that is not one of ours, or none).
  void willPresent(UserNotificationCenter& center, const UserNotification& notification,
                   std::function<void(unsigned options)> completionHandler) override;
  // Opens the ticker's page, the article, the new-target page, or starts the mute; calls the
  // completion handler once, before any mute has done anything.
  void didReceive(UserNotificationCenter& center, const UserNotificationResponse& response,
                  std::function<void()> completionHandler) override;

  // The foreground rule on its own.
  static unsigned presentationOptions(const SettingsStore& settings,
                                      const std::string& categoryIdentifier);
  // A payload value that counts: a string; anything else is absent.
  static std::optional<std::string> payloadString(const nlohmann::json& userInfo, const char* key);

  // Sets the event alert inactive at the service for the signed-in user; logs the outcome.
  // Without a signed-in user nothing is sent and nothing logged.
  Task<void> muteAlert(std::string id);
  // Opens the ticker's stock page and brings the application to the front; nothing when the
  // ticker makes no valid link.
  void openStockDetail(const std::string& ticker);
  // The signed-in user's id read from the page, or none.
  Task<std::optional<std::string>> currentUserId();

 private:
  static Task<void> mute(Environment environment, std::string id);

  std::function<void()> registerForRemoteNotifications_;
  Environment environment_;
};

}  // namespace nb
