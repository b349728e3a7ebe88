#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/URL.hpp"
#include "platform/ui/Scene.hpp"
#include "platform/ui/Size.hpp"

namespace nb {

class AppDelegate;
class StandardUpdaterController;
class WebState;

// The application: its delegate and its three scenes — the main window group showing the
// dashboard, the menu-bar item and the settings window — and the main window's handler for
// links of the application's own scheme.
class NimbaroApp {
 public:
  static constexpr const char* kDeepLinkScheme = "nimbaro";
  static constexpr const char* productName = "Nimbaro";
  static constexpr Size mainWindowDefaultSize{1440, 900};
  static constexpr Size mainWindowMinimumSize{1024, 700};
  static constexpr Size settingsMinimumSize{520, 360};
  static constexpr const char* checkForUpdatesTitle = "Check for Updates…";

  // Makes the application delegate and the updater controller, whose updater starts its
  // schedule at once; nothing else starts here.
  NimbaroApp();

  // The one delegate of the application.
  const std::shared_ptr<AppDelegate> appDelegate;
  // Made once here; its updater backs the Updates pane, its check the "Check for Updates…"
  // item. Shared so that the menu item's action stays valid for as long as the menu exists.
  const std::shared_ptr<StandardUpdaterController> updaterController;

  // The scenes in order: main window group, menu-bar item, settings window. Building them
  // makes SettingsStore::shared() and MenuBarPoller::shared() when they do not exist yet.
  std::vector<Scene> body() const;
  WindowGroupScene mainWindowGroup() const;
  // The content of a new main window.
  static std::unique_ptr<View> mainWindowContent();
  // The application menu's additions: "Check for Updates…" right after About.
  std::vector<CommandGroup> mainWindowCommands() const;
  // The "Check for Updates…" action: the updater's own check, which shows its progress and
  // result windows.
  void checkForUpdates() const;

  // The service page for a link of the application's own scheme "nimbaro" (any case): its host
  // and path become the page's path ("nimbaro://stock-detail?ticker=NVDA" gives
  // <service>/stock-detail?ticker=NVDA), query and fragment are kept as written. The page is
  // on the service base URL's scheme, host and port. None for any other link.
  static std::optional<URL> webURL(const URL& deepLink);

  // The main window's deep-link handler: shows the link's service page in the current web
  // view (or keeps it pending until there is one) and brings the application to the front.
  // Links of other schemes are ignored and do not activate the application.
  static void handleOpenURL(const URL& link);
  static void handleOpenURL(const URL& link, WebState& webState,
                            const std::function<void()>& activateApplication);
};

}  // namespace nb
