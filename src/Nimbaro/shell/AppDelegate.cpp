/*
 * Drives the application's lifecycle through an Environment of hooks, each optional and checked
 * before use. At launch it turns off window tabbing, styles every open window and, through an
 * observer, each window that later becomes key, then runs the launch steps as a coroutine in a
 * fixed order. It also decides whether closing the last window quits, turns a push device token
 * into hex for a notification, and turns a search activity into a stock-detail link that it checks
 * before opening.
 */
#include "Nimbaro/shell/AppDelegate.hpp"

#include <any>
#include <exception>
#include <utility>
#include <vector>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/menubar/MenuBarController.hpp"
#include "Nimbaro/menubar/SpotlightIndexer.hpp"
#include "Nimbaro/shared/Log.hpp"
#include "Nimbaro/shared/StockDetailLink.hpp"
#include "platform/foundation/Color.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"
#include "platform/ui/Workspace.hpp"

namespace nb {

// Wires each hook to the process-wide services.
AppDelegate::Environment AppDelegate::Environment::shared() {
  Environment e;
  e.notificationCenter = &NotificationCenter::defaultCenter();
  e.windows = [] {
    Application* app = Application::current();
    // Without a current application the list is empty, so launch styles no windows.
    return app ? app->windows() : std::vector<std::shared_ptr<Window>>{};
  };
  e.setAllowsAutomaticWindowTabbing = [](bool allow) {
    Window::setAllowsAutomaticWindowTabbing(allow);
  };
  // A menu-bar item no tray shows is no way back to the application: it counts as off.
  e.menuBarEnabled = [] {
    const MenuBarController* controller = MenuBarController::current();
    return SettingsStore::shared().menuBarEnabled.get() && controller &&
           controller->isItemVisible();
  };
  e.openURL = [](const URL& url) { return Workspace::shared().openURL(url); };
  // No activation of its own: the stock-detail link reaches the deep-link handler on a later
  // turn, which opens the page and then activates, once (with the request's token).
  e.tickerFromActivity = [](const UserActivity& activity) {
    return SpotlightIndexer::ticker(activity);
  };
  e.launch = LaunchSteps::shared();
  return e;
}

AppDelegate::AppDelegate(Environment environment) : environment_(std::move(environment)) {}

AppDelegate::~AppDelegate() {
  // Removing the observer stops the center from calling back into a destroyed delegate.
  if (keyWindowObserver_ && environment_.notificationCenter) {
    environment_.notificationCenter->removeObserver(*keyWindowObserver_);
  }
}

void AppDelegate::applicationWillFinishLaunching() {
  // Tabbing is turned off here, before launch finishes, and again in launchNativeSubsystems.
  if (environment_.setAllowsAutomaticWindowTabbing) {
    environment_.setAllowsAutomaticWindowTabbing(false);
  }
}

void AppDelegate::applicationDidFinishLaunching() {
  launchNativeSubsystems();
}

void AppDelegate::launchNativeSubsystems() {
  // markSynced runs first, before any window is styled or any launch step begins.
  if (environment_.launch.markSynced) environment_.launch.markSynced();
  if (environment_.setAllowsAutomaticWindowTabbing) {
    environment_.setAllowsAutomaticWindowTabbing(false);
  }
  if (environment_.windows) {
    for (const std::shared_ptr<Window>& window : environment_.windows()) {
      if (window) styleWindow(*window);
    }
  }
  // Checking keyWindowObserver_ keeps a repeated launch from adding a second observer.
  if (environment_.notificationCenter && !keyWindowObserver_) {
    // When the delegate is not owned by a shared_ptr the weak pointer is empty, and the observer
    // then does nothing; the weak capture also keeps the observer from keeping the delegate alive.
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    keyWindowObserver_ = environment_.notificationCenter->addObserver(
        std::string(Window::didBecomeKeyNotification), [weak](const Notification& notification) {
          if (auto self = weak.lock()) self->windowDidBecomeKey(notification);
        });
  }
  launchTask_ = spawn(runLaunchTask(environment_.launch));
}

// The steps are taken by value, so the coroutine works on its own copy of them.
Task<void> AppDelegate::runLaunchTask(LaunchSteps steps) {
  // The delegate and categories are installed before authorization is requested, and any step left
  // empty is skipped.
  if (steps.installNotificationDelegate) steps.installNotificationDelegate();
  if (steps.installNotificationCategories) steps.installNotificationCategories();
  if (steps.requestNotificationAuthorization) {
    // Whatever the answer — even a failure the request did not handle itself — the other
    // subsystems start.
    try {
      (void)co_await steps.requestNotificationAuthorization();
    } catch (const std::exception& e) {
      Log::push().error("UN authorization request failed: %s", e.what());
    }
  }
  // The poller, hotkey and indexing start only after the authorization request has finished or
  // failed; the hotkey's result is discarded.
  if (steps.startMenuBarPoller) steps.startMenuBarPoller();
  if (steps.registerGlobalHotkey) (void)steps.registerGlobalHotkey();
  if (steps.startSpotlightIndexing) steps.startSpotlightIndexing();
  Log::app().info("%s", std::string(launchCompleteMessage).c_str());
}

void AppDelegate::windowDidBecomeKey(const Notification& notification) {
  // A notification whose object holds anything other than a shared_ptr<Window> makes any_cast
  // return null and is ignored.
  if (const auto* window = std::any_cast<std::shared_ptr<Window>>(&notification.object)) {
    if (*window) styleWindow(**window);
  }
}

void AppDelegate::styleWindow(Window& window) {
  // Starts from the window's current chrome, so fields not set here keep their values.
  WindowChrome chrome = window.chrome();
  chrome.tabbingDisallowed = true;
  chrome.titlebarSeparatorHidden = true;
  chrome.titlebarTransparent = true;
  chrome.backgroundColor = Color::black();
  chrome.fullSizeContent = true;
  chrome.appearance = WindowChrome::Appearance::dark;
  chrome.titleHidden = true;
  chrome.backdropMaterialHidden = true;
  window.applyChrome(chrome);
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() {
  // A missing hook counts as the menu bar being off, so the application then quits when its last
  // window closes.
  const bool menuBarEnabled = environment_.menuBarEnabled && environment_.menuBarEnabled();
  return !menuBarEnabled;
}

std::string AppDelegate::hexString(const Data& bytes) {
  // Two lowercase digits per byte, high nibble first: bytes 0x0A 0xFF give "0aff", and an empty
  // token gives an empty string.
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0f]);
  }
  return out;
}

void AppDelegate::didRegisterForRemoteNotifications(const Data& deviceToken) {
  publishDeviceToken(deviceToken);
}

void AppDelegate::publishDeviceToken(const Data& deviceToken) {
  const std::string hex = hexString(deviceToken);
  if (environment_.notificationCenter) {
    // The hex text is posted as the notification's object under apnsTokenReceived.
    environment_.notificationCenter->post(std::string(apnsTokenReceived), hex);
  }
  // Only the length is logged, not the token itself.
  Log::push().info("push token registered (%ld chars)", static_cast<long>(hex.size()));
}

void AppDelegate::didFailToRegisterForRemoteNotifications(const std::string& error) {
  logRegistrationFailure(error);
}

void AppDelegate::logRegistrationFailure(const std::string& error) {
  // Expected on Linux: no push service exists, and pushed notifications come in through the
  // local entry point instead.
  Log::push().notice(
      "not registered for pushed notifications (%s); they reach Nimbaro through "
      "nimbaro --deliver-notification",
      error.c_str());
}

bool AppDelegate::continueUserActivity(const UserActivity& activity) {
  return openStockDetail(activity);
}

bool AppDelegate::openStockDetail(const UserActivity& activity) {
  // Each false return tells the caller the activity was not handled.
  if (!environment_.tickerFromActivity) return false;
  const std::optional<std::string> ticker = environment_.tickerFromActivity(activity);
  if (!ticker) return false;
  // The ticker is appended raw, so parsing can split it into extra query items or a fragment; the
  // check below catches that.
  const std::optional<URL> link = URL::parse(StockDetailLink::text(*ticker));
  if (!link) return false;
  // The identifier comes from another program on the bus: a "ticker" that brings query items
  // or a fragment of its own ("X&a=b#f") would change the page the link opens. It is no
  // ticker; nothing opens.
  const std::vector<URLQueryItem> items = link->queryItems();
  // It passes only with exactly one query item, named ticker, whose value equals the whole ticker,
  // and no fragment: "AAPL" passes, while "X&a=b" gives two items and fails.
  if (items.size() != 1 || items[0] != URLQueryItem{"ticker", *ticker} || link->fragment()) {
    Log::app().error("search result refused: its identifier names no ticker (%ld bytes)",
                     static_cast<long>(ticker->size()));
    return false;
  }
  // Opening comes before activation, each only if its hook is set; true is returned once the link
  // has passed the check, whether or not either hook ran.
  if (environment_.openURL) environment_.openURL(*link);
  if (environment_.activateApplication) environment_.activateApplication();
  return true;
}

}  // namespace nb
