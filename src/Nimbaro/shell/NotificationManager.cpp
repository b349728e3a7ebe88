/*
 * Builds the process's single notification manager on the current notification centre, lists the
 * alert categories with their action buttons, and runs the permission request as a coroutine. The
 * answer to that request decides whether the registration callback given at construction runs, so
 * registering for pushed notifications happens only after the user has agreed.
 */
#include "Nimbaro/shell/NotificationManager.hpp"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "Nimbaro/shell/Log.hpp"
#include "platform/ui/Application.hpp"

namespace nb {

namespace {

// Shorthand so that the category table below reads as identifier, title, options.
NotificationAction action(const char* identifier, const char* title, unsigned options) {
  return NotificationAction{identifier, title, options};
}

// Every category is made with NotificationCategory::customDismissAction; only the identifier and
// the actions differ between them.
NotificationCategory category(const char* identifier, std::vector<NotificationAction> actions) {
  return NotificationCategory{identifier, std::move(actions),
                              NotificationCategory::customDismissAction};
}

}  // namespace

std::shared_ptr<NotificationManager> NotificationManager::sharedPointer() {
  // A function-local static, so the manager is made on the first call and then kept. The callback
  // looks up the current application each time it runs, and does nothing when there is none.
  static const std::shared_ptr<NotificationManager> manager =
      std::make_shared<NotificationManager>(UserNotificationCenter::current(), [] {
        if (Application* app = Application::current()) app->registerForRemoteNotifications();
      });
  return manager;
}

NotificationManager& NotificationManager::shared() {
  return *sharedPointer();
}

NotificationManager::NotificationManager(UserNotificationCenter& c,
                                         std::function<void()> registerForRemoteNotifications)
    : center(c), registerForRemoteNotifications_(std::move(registerForRemoteNotifications)) {}

std::set<NotificationCategory> NotificationManager::makeCategories() {
  using A = NotificationAction;
  // Action identifiers such as "MUTE" and "VIEW_CHART" recur in several categories but are unique
  // within each one.
  return {
      category("signal_alert", {action("VIEW_CHART", "View Chart", A::foreground),
                                action("SNOOZE_1H", "Snooze 1h", A::none),
                                action("MUTE", "Mute Ticker", A::destructive)}),
      category("price_alert", {action("VIEW_ALERT", "View", A::foreground),
                               action("SET_NEW_TARGET", "Set New Target", A::foreground)}),
      category("filing_alert", {action("VIEW_FILING", "View Filing", A::foreground),
                                action("MUTE", "Mute", A::destructive)}),
      category("news_alert", {action("VIEW_ARTICLE", "View Article", A::foreground),
                              action("MUTE", "Mute", A::destructive)}),
      category("volume_spike_alert", {action("VIEW_CHART", "View Chart", A::foreground),
                                      action("MUTE", "Mute", A::destructive)}),
  };
}

Task<bool> NotificationManager::requestAuthorization() {
  // The error's text is copied out of the handler, so that the log entry and the false result come
  // after the try block.
  std::optional<std::string> failure;
  bool granted = false;
  try {
    granted = co_await center.requestAuthorization(UserNotificationCenter::alert |
                                                   UserNotificationCenter::sound |
                                                   UserNotificationCenter::badge);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // A failed request gives false without running the registration callback, as a refusal does, but
  // unlike a refusal it is logged.
  if (failure) {
    Log::push().error("UN authorization request failed: %{public}s", failure->c_str());
    co_return false;
  }
  if (!granted) co_return false;
  // An empty callback, the constructor's default, skips registration but still gives true.
  if (registerForRemoteNotifications_) registerForRemoteNotifications_();
  co_return true;
}

}  // namespace nb
