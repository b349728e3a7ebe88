/*
 * Handles the notification centre's callbacks for pushed alerts. It declares five alert categories
 * and their actions, decides per category whether a notification shows while the app is in front,
 * and turns a chosen action into opening a stock page, opening a web link or muting an alert. Side
 * effects go through an Environment of function slots, each of which may be empty and is checked
 * before use. shared() wires those slots to the application's singletons and leaves
 * activateApplication unset. Muting runs as a detached task over a copy of the Environment.
 */
#include "Nimbaro/service/NotificationManager.hpp"

#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/service/APIClient.hpp"
#include "Nimbaro/service/SessionSource.hpp"
#include "Nimbaro/shared/Log.hpp"
#include "Nimbaro/shared/StockDetailLink.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Workspace.hpp"

namespace nb {

namespace {

NotificationAction action(const char* identifier, const char* title, unsigned options) {
  return NotificationAction{identifier, title, options};
}

NotificationCategory category(const char* identifier, std::vector<NotificationAction> actions) {
  // Every category asks for the custom dismiss action, so dismissals also reach didReceive.
  return NotificationCategory{identifier, std::move(actions),
                              NotificationCategory::customDismissAction};
}

// Articles and filings open in the browser: only web addresses, never a local file or another
// application's scheme from a pushed payload.
std::optional<URL> webAddress(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::optional<URL> url = URL::parse(*text);
  // Rejects text that does not parse, or has no host or an empty one, such as a local file path.
  if (!url || !url->host() || url->host()->empty()) return std::nullopt;
  // The scheme is compared in lower case, so an upper-case HTTPS scheme also passes.
  const std::string scheme = text::lowercased(url->scheme().value_or(""));
  if (scheme != "https" && scheme != "http") return std::nullopt;
  return url;
}

}  // namespace

NotificationManager::Environment NotificationManager::Environment::shared() {
  Environment e;
  e.settings = []() -> SettingsStore& { return SettingsStore::shared(); };
  e.openURL = [](const URL& url) { return Workspace::shared().openURL(url); };
  // No activation of its own: the link reaches the application's deep-link handler on a
  // later turn, which opens the page and then activates. An activation here would come first,
  // before the page is opened, and use up the click's activation token.
  e.currentUserId = [] { return SessionSource::shared().userId(); };
  // Sends the body as a PATCH to eventAlertsPath through the shared client.
  e.patchEventAlert = [](EventAlertsPatchRequest body) {
    return APIClient::shared().patch(eventAlertsPath, std::move(body));
  };
  return e;
}

std::shared_ptr<NotificationManager> NotificationManager::sharedPointer() {
  // Created on the first call and kept for the program's life. The remote-registration callback
  // does nothing when there is no current Application.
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
                                         std::function<void()> registerForRemoteNotifications,
                                         Environment environment)
    : center(c),
      registerForRemoteNotifications_(std::move(registerForRemoteNotifications)),
      environment_(std::move(environment)) {}

// These identifiers must match the strings that presentationOptions and didReceive compare
// against. MUTE appears in four categories, and one branch handles it for all of them.
std::set<NotificationCategory> NotificationManager::makeCategories() {
  using A = NotificationAction;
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

// Unlike the pane's request, this one passes no stored-refusal option. Remote registration runs
// only after a grant; a thrown error is logged under push and returns false.
Task<bool> NotificationManager::requestAuthorization() {
  std::optional<std::string> failure;
  bool granted = false;
  try {
    granted = co_await center.requestAuthorization(UserNotificationCenter::alert |
                                                   UserNotificationCenter::sound |
                                                   UserNotificationCenter::badge);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure) {
    Log::push().error("UN authorization request failed: %s", failure->c_str());
    co_return false;
  }
  if (!granted) co_return false;
  if (registerForRemoteNotifications_) registerForRemoteNotifications_();
  co_return true;
}

unsigned NotificationManager::presentationOptions(const SettingsStore& settings,
                                                  const std::string& categoryIdentifier) {
  // With the master switch off, every category gets none; for example, a price_alert gets none
  // even while alertsPrice is on.
  if (!settings.notificationsEnabled.get()) return none;
  const std::pair<const char*, const SettingsStore::Setting<bool>*> switches[] = {
      {"signal_alert", &settings.alertsSignal},
      {"price_alert", &settings.alertsPrice},
      {"filing_alert", &settings.alertsFiling},
      {"news_alert", &settings.alertsNews},
      {"volume_spike_alert", &settings.alertsVolumeSpike},
  };
  // An identifier missing from the table is shown with banner, sound and badge whenever the master
  // switch is on.
  for (const auto& [identifier, setting] : switches) {
    if (categoryIdentifier == identifier && !setting->get()) return none;
  }
  return banner | sound | badge;
}

void NotificationManager::willPresent(UserNotificationCenter&, const UserNotification& notification,
                                      std::function<void(unsigned options)> completionHandler) {
  const unsigned options =
      presentationOptions(environment_.settings(), notification.request.content.categoryIdentifier);
  // When the handler is empty, the computed options are not delivered.
  if (completionHandler) completionHandler(options);
}

std::optional<std::string> NotificationManager::payloadString(const nlohmann::json& userInfo,
                                                              const char* key) {
  // Returns nothing for a payload that is not an object, a missing key, or a non-string value such
  // as a number.
  if (!userInfo.is_object()) return std::nullopt;
  auto it = userInfo.find(key);
  if (it == userInfo.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void NotificationManager::didReceive(UserNotificationCenter&,
                                     const UserNotificationResponse& response,
                                     std::function<void()> completionHandler) {
  const nlohmann::json& info = response.notification.request.content.userInfo;
  std::optional<std::string> ticker = payloadString(info, "ticker");
  // Upper-cased, so a payload ticker "abc" opens the same page as "ABC".
  if (ticker) ticker = text::uppercased(*ticker);
  const std::optional<std::string> alertId = payloadString(info, "alert_id");
  const std::optional<std::string> url = payloadString(info, "url");

  // The fallback for several actions; without a ticker it does nothing.
  const auto tickerRule = [&] {
    if (ticker) openStockDetail(*ticker);
  };
  // Dispatches on the action identifier. MUTE and SNOOZE_1H spawn mute as a detached task that
  // copies environment_, and only when the payload carries an alert_id.
  const std::string& action = response.actionIdentifier;
  if (action == "VIEW_CHART" || action == "VIEW_ALERT") {
    tickerRule();
  } else if (action == "VIEW_ARTICLE" || action == "VIEW_FILING") {
    // Articles and filings prefer the payload's url. A missing url, or one that is not a web
    // address, falls back to the ticker's page.
    if (std::optional<URL> address = webAddress(url)) {
      // The browser shows it; the application stays where it is.
      if (environment_.openURL) environment_.openURL(*address);
    } else {
      tickerRule();
    }
  } else if (action == "MUTE" || action == "SNOOZE_1H") {
    // A snooze mutes too: nothing turns the alert on again later.
    if (alertId) spawn(mute(environment_, *alertId));
  } else if (action == "SET_NEW_TARGET") {
    if (ticker) {
      // The stock link with newTargetSuffix appended. If the result does not parse, nothing opens
      // and the application is not activated.
      if (auto link = URL::parse(StockDetailLink::text(*ticker) + newTargetSuffix)) {
        if (environment_.openURL) environment_.openURL(*link);
        if (environment_.activateApplication) environment_.activateApplication();
      }
    }
  } else {
    // A click on the notification, its dismissal, and anything else.
    tickerRule();
  }
  // Runs once on every path, after any mute has been spawned but before it completes.
  if (completionHandler) completionHandler();
}

void NotificationManager::openStockDetail(const std::string& ticker) {
  // A ticker whose link does not parse opens nothing; otherwise the link opens first, then the
  // application is activated, each only when its slot is set.
  std::optional<URL> link = URL::parse(StockDetailLink::text(ticker));
  if (!link) return;
  if (environment_.openURL) environment_.openURL(*link);
  if (environment_.activateApplication) environment_.activateApplication();
}

Task<std::optional<std::string>> NotificationManager::currentUserId() {
  // With no lookup slot, the id is absent rather than an error.
  if (!environment_.currentUserId) co_return std::nullopt;
  auto id = co_await environment_.currentUserId();
  co_return id;
}

Task<void> NotificationManager::muteAlert(std::string id) {
  co_await mute(environment_, std::move(id));
}

// Takes the Environment by value, so the coroutine frame owns its own slots while it waits on the
// user id and the PATCH.
Task<void> NotificationManager::mute(Environment environment, std::string id) {
  // Returns without logging when either slot is missing or no user id is available.
  if (!environment.currentUserId || !environment.patchEventAlert) co_return;
  const std::optional<std::string> userId = co_await environment.currentUserId();
  if (!userId) co_return;
  std::optional<std::string> failure;
  // Named first: temporaries inside a co_await expression are not safe with every compiler.
  EventAlertsPatchRequest body{id, *userId, false};
  try {
    Task<void> patch = environment.patchEventAlert(std::move(body));
    co_await std::move(patch);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // Logs the outcome under push either way; a failure is not rethrown to the spawner.
  if (failure) {
    Log::push().error("mute failed for %s: %s", id.c_str(), failure->c_str());
  } else {
    Log::push().info("muted alert %s", id.c_str());
  }
}

}  // namespace nb
