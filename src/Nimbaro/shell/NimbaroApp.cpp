#include "Nimbaro/shell/NimbaroApp.hpp"

#include <string>
#include <tuple>

#include "Nimbaro/shell/AppDelegate.hpp"
#include "Nimbaro/shell/MenuBarPoller.hpp"
#include "Nimbaro/shell/SettingsStore.hpp"
#include "Nimbaro/shell/SettingsView.hpp"
#include "Nimbaro/shell/SinglePageView.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Window.hpp"

namespace nb {

NimbaroApp::NimbaroApp() : appDelegate(std::make_shared<AppDelegate>()) {
  // Window titles follow the current page in every window the application has.
  WebState::shared().setWindowTitleSink(WindowTitleSink{[] {
    std::vector<WindowTitleSink::Window> out;
    Application* app = Application::current();
    if (!app) return out;
    for (const std::shared_ptr<Window>& window : app->windows()) {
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
  // The menu-bar item draws nothing yet; its models start with the application, so the
  // poller follows the menu-bar switch from launch on.
  scenes.emplace_back(
      MenuBarExtraScene{std::make_tuple(&SettingsStore::shared(), &MenuBarPoller::shared())});
  scenes.emplace_back(SettingsWindowScene{"Settings", settingsMinimumSize,
                                          [] { return std::make_unique<SettingsView>(); }});
  return scenes;
}

WindowGroupScene NimbaroApp::mainWindowGroup() const {
  WindowGroupScene group;
  group.title = productName;
  group.defaultSize = mainWindowDefaultSize;
  group.minimumSize = mainWindowMinimumSize;
  group.makeContent = &NimbaroApp::mainWindowContent;
  group.onOpenURL = [](const URL& link) { handleOpenURL(link); };
  group.commands = mainWindowCommands();
  return group;
}

std::unique_ptr<View> NimbaroApp::mainWindowContent() {
  // The single-page dashboard until the workspace shell (ContentView) takes this place.
  return std::make_unique<SinglePageView>();
}

std::vector<CommandGroup> NimbaroApp::mainWindowCommands() {
  // The updater is not part of the application yet: the item stands in its place, disabled.
  CommandGroup updates;
  updates.placement = CommandGroup::Placement::afterAppInfo;
  updates.items.push_back(CommandItem{checkForUpdatesTitle, {}, std::nullopt});
  return {updates};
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
