#include "Nimbaro/shell/NimbaroApp.hpp"

#include <stdexcept>
#include <string>
#include <tuple>

#include "Nimbaro/assistant/GlobalHotkey.hpp"
#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/menubar/MenuBarController.hpp"
#include "Nimbaro/menubar/MenuBarPoller.hpp"
#include "Nimbaro/service/SessionSource.hpp"
#include "Nimbaro/shell/AppDelegate.hpp"
#include "Nimbaro/shell/NBKeyboardCommands.hpp"
#include "Nimbaro/shell/SettingsScene.hpp"
#include "Nimbaro/web/ContentView.hpp"
#include "Nimbaro/web/DashboardSession.hpp"
#include "Nimbaro/web/OwnerGate.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"
#include "platform/ui/Workspace.hpp"
#include "platform/updater/StandardUpdaterController.hpp"
#include "platform/web/WebKitView.hpp"

namespace nb {

NimbaroApp::NimbaroApp()
    : appDelegate(std::make_shared<AppDelegate>()),
      updaterController(std::make_shared<StandardUpdaterController>(true)) {
  // Our own links (from notifications, the Account pane, widgets) reach the main window's
  // handler in this process, installed or not.
  Workspace::shared().setOwnScheme(kDeepLinkScheme, [](const URL& link) { handleOpenURL(link); });
  // The service client asks the current dashboard page for the session token and the user id.
  SessionSource::install(std::make_shared<DashboardSession>(WebState::shared()));
  // The main windows' titles follow the current page. Every other window (settings, the
  // permission questions, the assistant panel) keeps its own: the taskbar and the window
  // switcher show titles here, and a settings window named after a web page would be wrong.
  WebState::shared().setWindowTitleSink(WindowTitleSink{[] {
    std::vector<WindowTitleSink::Window> out;
    Application* app = Application::current();
    if (!app) return out;
    for (const std::shared_ptr<Window>& window : app->mainWindows()) {
      std::weak_ptr<Window> weak = window;
      out.push_back(WindowTitleSink::Window{[weak] {
                                              auto w = weak.lock();
                                              return w && w->isVisible();
                                            },
                                            [weak](const std::string& title) {
                                              if (auto w = weak.lock()) w->setTitle(title);
                                            }});
    }
    return out;
  }});
}

std::vector<Scene> NimbaroApp::body() const {
  std::vector<Scene> scenes;
  scenes.emplace_back(mainWindowGroup());
  // The menu-bar item; its models start with the application, so the poller follows the
  // menu-bar switch from launch on.
  scenes.emplace_back(MenuBarController::scene());
  scenes.emplace_back(SettingsScene(updaterController->updater()).body());
  return scenes;
}

WindowGroupScene NimbaroApp::mainWindowGroup() const {
  WindowGroupScene group;
  group.title = productName;
  group.defaultSize = mainWindowDefaultSize;
  group.minimumSize = mainWindowMinimumSize;
  group.makeContent = &NimbaroApp::mainWindowContent;
  group.onOpenURL = [](const URL& link) { handleOpenURL(link); };
  // Pages opened from outside load in the current web view, so its window comes forward.
  group.currentPage = []() -> Gtk::Widget* {
    const std::shared_ptr<WebView> view = WebState::shared().webView();
    if (!view) return nullptr;
    try {
      return &WebKitView::widget(*view);
    } catch (const std::invalid_argument&) {
      return nullptr;  // a view of no toolkit (tests) is in no window
    }
  };
  // The keyboard commands follow the owner flag and the settings: the menus are made again
  // whenever either changes. The application menu's additions come after them.
  auto keyboardCommands =
      std::make_shared<NBKeyboardCommands>(OwnerGate::shared(), SettingsStore::shared());
  group.observedCommands = [keyboardCommands] { return keyboardCommands->body(); };
  group.commandModels = {&OwnerGate::shared(), &SettingsStore::shared(), &GlobalHotkey::shared()};
  group.commands = mainWindowCommands();
  return group;
}

std::unique_ptr<View> NimbaroApp::mainWindowContent() {
  // The workspace shell, or the single-page dashboard while workspaces are off. Making it
  // makes the shared workspace controller, from then on the target of pages that ask for a
  // new window on an in-app host.
  return std::make_unique<ContentView>();
}

std::vector<CommandGroup> NimbaroApp::mainWindowCommands() const {
  CommandGroup updates;
  updates.placement = CommandGroup::Placement::afterAppInfo;
  // The item keeps the controller, not this value, which may be a temporary.
  std::shared_ptr<StandardUpdaterController> controller = updaterController;
  // Without the in-app updater (a package's build) the item stays, disabled: the package
  // manager brings the updates, as the Updates pane says.
  updates.items.push_back(CommandItem{checkForUpdatesTitle,
                                      [controller] { controller->checkForUpdates(); }, std::nullopt,
                                      controller->inAppUpdates()});
  return {updates};
}

void NimbaroApp::checkForUpdates() const {
  updaterController->checkForUpdates();
}

void NimbaroApp::handleOpenURL(const URL& link) {
  handleOpenURL(link, WebState::shared(), [] {
    if (Application* app = Application::current()) app->activate();
  });
}

void NimbaroApp::handleOpenURL(const URL& link, WebState& webState,
                               const std::function<void()>& activateApplication) {
  const std::optional<URL> page = webURL(link);
  if (!page) return;
  webState.open(*page);
  if (activateApplication) activateApplication();
}

std::optional<URL> NimbaroApp::webURL(const URL& deepLink) {
  const std::optional<std::string> scheme = deepLink.scheme();
  if (!scheme || text::lowercased(*scheme) != kDeepLinkScheme) return std::nullopt;

  std::string path;
  if (auto host = deepLink.host(); host && !host->empty()) path = "/" + *host;
  path += deepLink.path();

  const Bundle& bundle = Bundle::main();
  const std::optional<URL> service = bundle.serviceBaseURL();
  const std::string serviceHost = bundle.serviceHost();
  if (!service || serviceHost.empty()) return std::nullopt;

  // Only the service's origin is used: in production that is https on the default port; the
  // local service of tests and the run command is plain http on 127.0.0.1 with its own port.
  URLComponents page;
  page.scheme = service->scheme();
  page.host = serviceHost;
  page.port = service->port();
  page.path = path.empty() ? "/" : path;
  page.percentEncodedQuery = deepLink.query();
  page.percentEncodedFragment = deepLink.fragment();
  return page.url();
}

}  // namespace nb
