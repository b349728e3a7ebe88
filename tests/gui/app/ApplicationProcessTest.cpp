// The real nimbaro executable: it starts on the dashboard in the workspace shell, restores its
// tabs at the addresses their pages last reported, is one instance per session that takes the
// links of later launches, and refuses clearly without a display. Its window opens inside the
// screen, whatever the screen's size and scale, and comes back maximized when it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Nimbaro/web/WorkspaceStore.hpp"
#include "gui/app/WindowManagerProperties.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/notify/UserNotificationCenter.hpp"
#include "platform/ui/Application.hpp"
#include "support/ChildProcess.hpp"
#include "support/GuiTest.hpp"
#include "support/LocalService.hpp"
#include "support/Screenshot.hpp"
#include "support/StandInWatcher.hpp"
#include "support/TempDir.hpp"
#include "support/WaitFor.hpp"
#include "support/WaylandProtocolLog.hpp"
#include "support/XScreen.hpp"

namespace nb::test {
namespace {

const std::string kProgram = std::string(NB_BINARY_DIR) + "/src/nimbaro";

// A data folder of its own for the application (its settings, workspaces and website data),
// which this process reads and writes too: XDG_DATA_HOME points there while the object lives.
class DataHome {
 public:
  DataHome() {
    if (const char* old = std::getenv("XDG_DATA_HOME")) previous_ = old;
    setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
  }
  ~DataHome() {
    if (previous_) {
      setenv("XDG_DATA_HOME", previous_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
  DataHome(const DataHome&) = delete;
  DataHome& operator=(const DataHome&) = delete;

  std::string path() const { return dir_.path().string(); }
  // The suite the application keeps its workspaces in.
  std::shared_ptr<DefaultsSuite> sharedSuite() const {
    return DefaultsSuite::open(Bundle::main().appGroupIdentifier());
  }

 private:
  TempDir dir_{"nb-app-data"};
  std::optional<std::string> previous_;
};

// Page loads (GET requests) of `path`, or of any page when none is given.
std::size_t countRequests(const nlohmann::json& requests, const std::optional<std::string>& path) {
  std::size_t n = 0;
  for (const auto& r : requests) {
    if (r.value("method", "") != "GET") continue;
    if (!path || r.value("path", "") == *path) ++n;
  }
  return n;
}

std::string firstPagePath(const nlohmann::json& requests) {
  for (const auto& r : requests) {
    if (r.value("method", "") == "GET") return r.value("path", "");
  }
  return {};
}

// Page loads of `path` whose query carries `query` (key=value), as the service recorded them.
std::size_t countRequests(const nlohmann::json& requests, const std::string& path,
                          const std::string& key, const std::string& value) {
  std::size_t n = 0;
  for (const auto& r : requests) {
    if (r.value("method", "") != "GET" || r.value("path", "") != path) continue;
    if (r.contains("query") && r["query"].value(key, "") == value) ++n;
  }
  return n;
}

// Waits until the instance `app` has asked the service for its first page, and gives that
// page's path.
void waitForStartPage(const LocalService& service, const ChildProcess& app,
                      std::string& startPath) {
  auto started = service.waitForRequests(
      [](const nlohmann::json& r) { return countRequests(r, std::nullopt) >= 1; },
      std::chrono::seconds(60));
  ASSERT_TRUE(started) << app.standardError();
  startPath = firstPagePath(*started);
}

ChildProcess::Options applicationOptions(const LocalService& service, const DataHome& data) {
  ChildProcess::Options options;
  options.setVariables["NB_SERVICE_BASE_URL"] = service.baseURL();
  options.setVariables["XDG_DATA_HOME"] = data.path();
  return options;
}

// A first instance of the application, on a service and data folder of its own, for the cases
// of what later launches hand to it.
struct FirstInstance {
  // Waits until its dashboard has asked the service for its first page.
  void start() { ASSERT_NO_FATAL_FAILURE(waitForStartPage(service, app, startPath)); }
  // It stayed the only instance: its start page was asked for once among `requests`, and it
  // still runs. Then it ends.
  void endAsTheOnlyInstance(const nlohmann::json& requests) {
    EXPECT_EQ(countRequests(requests, startPath), 1u) << "one application";
    EXPECT_TRUE(app.running());
    app.terminate();
  }

  LocalService service;
  DataHome data;
  const ChildProcess::Options options = applicationOptions(service, data);
  ChildProcess app{kProgram, options};
  std::string startPath;
};

TEST(ApplicationProcessTest, StartsOnTheDashboardInTheWorkspaceShell) {
  LocalService service;
  DataHome data;
  ChildProcess app(kProgram, applicationOptions(service, data));

  // The shell's first tab shows the dashboard, and the page is the service's own: it asks for
  // its sign-in script.
  auto shown = service.waitForRequests(
      [](const nlohmann::json& r) {
        return countRequests(r, "/stock-universe-dashboard") >= 1 &&
               countRequests(r, "/pages/sign-in-standin.js") >= 1;
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(shown) << app.standardError();
  EXPECT_EQ(firstPagePath(*shown), "/stock-universe-dashboard");
  // With workspaces on, no single-page view is made for the service's start page.
  EXPECT_EQ(countRequests(*shown, "/"), 0u) << shown->dump();
  EXPECT_TRUE(app.running());
  app.terminate();
}

TEST(ApplicationProcessTest, ARestartRestoresTheTabsAtTheAddressesTheirPagesLastReported) {
  LocalService service;
  DataHome data;
  const auto url = [&](const std::string& path) { return *URL::parse(service.url(path)); };
  // A saved workspace whose active tab's page moves itself to another address once it has
  // loaded, without loading a new document.
  WorkspaceStore::Payload saved;
  saved.activeWorkspaceId = "wks_research";
  saved.workspaces = {
      WorkspaceStore::defaultWorkspace(),
      WorkspaceStore::Workspace{
          "wks_research",
          "Research",
          Date(1'700'000'000),
          Date(1'700'000'000),
          {WorkspaceStore::Tab{"tab_brief", "Briefings", url("/briefings"), std::nullopt,
                               std::nullopt},
           WorkspaceStore::Tab{"tab_moving", "Dashboard",
                               url("/stock-universe-dashboard?moveto=/news%3Fday%3D2"),
                               std::nullopt, std::nullopt}},
          "tab_moving"},
  };
  {
    auto suite = data.sharedSuite();
    ASSERT_TRUE(suite);
    WorkspaceStore::save(saved, *suite);
  }

  auto storedURLOf = [&](const std::string& tabId) -> std::string {
    auto suite = data.sharedSuite();
    if (!suite) return {};
    for (const auto& w : WorkspaceStore::load(*suite).workspaces) {
      for (const auto& t : w.tabs) {
        if (t.id == tabId) return t.url.absoluteString();
      }
    }
    return {};
  };

  {
    ChildProcess first(kProgram, applicationOptions(service, data));
    ASSERT_TRUE(service.waitForRequests(
        [](const nlohmann::json& r) {
          return countRequests(r, "/stock-universe-dashboard", "moveto", "/news?day=2") >= 1;
        },
        std::chrono::seconds(60)))
        << first.standardError();
    // The address the page moved to reaches the saved workspaces shortly after the move.
    EXPECT_TRUE(waitFor([&] { return storedURLOf("tab_moving") == service.url("/news?day=2"); },
                        std::chrono::seconds(30)))
        << "the moved address is saved";
    ASSERT_EQ(storedURLOf("tab_moving"), service.url("/news?day=2")) << first.standardError();
    first.terminate();
  }
  service.reset();

  ChildProcess second(kProgram, applicationOptions(service, data));
  auto restored = service.waitForRequests(
      [](const nlohmann::json& r) { return countRequests(r, "/news", "day", "2") >= 1; },
      std::chrono::seconds(60));
  ASSERT_TRUE(restored) << second.standardError();
  // The active tab comes back at its page's last address, not at the one it was opened with.
  EXPECT_EQ(firstPagePath(*restored), "/news");
  EXPECT_EQ(countRequests(*restored, "/stock-universe-dashboard"), 0u) << restored->dump();
  second.terminate();

  // Everything else of the workspaces is as it was.
  auto suite = data.sharedSuite();
  ASSERT_TRUE(suite);
  const WorkspaceStore::Payload after = WorkspaceStore::load(*suite);
  EXPECT_EQ(after.activeWorkspaceId, "wks_research");
  ASSERT_EQ(after.workspaces.size(), 2u);
  ASSERT_EQ(after.workspaces[1].tabs.size(), 2u);
  EXPECT_EQ(after.workspaces[1].tabs[0].url.absoluteString(), service.url("/briefings"));
  EXPECT_EQ(after.workspaces[1].activeTabId, std::optional<std::string>("tab_moving"));
}

void secondLaunchHandsItsLinkToTheRunningInstance() {
  // The first instance opens its window, whose dashboard asks the service for its start page.
  FirstInstance first;
  ASSERT_NO_FATAL_FAILURE(first.start());

  ChildProcess::Options linkOptions = first.options;
  linkOptions.arguments = {"nimbaro://stock-detail?ticker=NVDA"};
  ChildProcess second(kProgram, linkOptions);
  EXPECT_EQ(second.waitForExit(std::chrono::seconds(30)), 0) << second.standardError();

  auto shown = first.service.waitForRequests(
      [](const nlohmann::json& r) { return countRequests(r, "/stock-detail") >= 1; },
      std::chrono::seconds(30));
  ASSERT_TRUE(shown) << first.app.standardError();
  bool forNVDA = false;
  for (const auto& r : *shown) {
    if (r.value("path", "") == "/stock-detail") {
      forNVDA = r.contains("query") && r["query"].value("ticker", "") == "NVDA";
    }
  }
  EXPECT_TRUE(forNVDA) << shown->dump();
  first.endAsTheOnlyInstance(*shown);
}

TEST(ApplicationProcessTest, ASecondLaunchHandsItsLinkToTheRunningInstance) {
  secondLaunchHandsItsLinkToTheRunningInstance();
}

// The same on a Wayland desktop.
TEST(ApplicationProcessTest, ASecondLaunchHandsItsLinkToTheRunningInstanceOnWayland) {
  ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr);
  secondLaunchHandsItsLinkToTheRunningInstance();
}

// What a command prints on its standard output.
std::string outputOf(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

// The X windows of a process that are shown, whose title is `title` (any title when empty).
std::vector<std::string> shownWindows(const ChildProcess& app, const std::string& title = {}) {
  std::string command = "xdotool search --all --onlyvisible --pid " + std::to_string(app.pid());
  command += title.empty() ? " --name ''" : " --name '^" + title + "$'";
  std::vector<std::string> out;
  std::string text = outputOf(command + " 2>/dev/null");
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty()) out.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// The top-level windows of `app` that the window manager lists (xdotool's search also finds
// GTK's helper windows and, by pid, the window manager's own).
std::vector<std::string> managedWindowsOf(const ChildProcess& app) {
  std::vector<std::string> out;
  const std::string list = outputOf("xprop -root _NET_CLIENT_LIST 2>/dev/null");
  const std::size_t hash = list.find('#');
  if (hash == std::string::npos) return out;
  std::size_t at = hash + 1;
  while (at < list.size()) {
    const std::size_t start = list.find("0x", at);
    if (start == std::string::npos) break;
    std::size_t end = start + 2;
    while (end < list.size() && std::isxdigit(static_cast<unsigned char>(list[end]))) ++end;
    const std::string id = list.substr(start, end - start);
    const std::string pid = outputOf("xprop -id " + id + " _NET_WM_PID 2>/dev/null");
    if (pid.find("= " + std::to_string(app.pid())) != std::string::npos) out.push_back(id);
    at = end;
  }
  return out;
}

// Docks and task bars match windows to the desktop entry by the app id: the main window and
// the tray's glance carry the application's.
TEST(ApplicationProcessTest, EveryWindowHasTheApplicationsIdOnWayland) {
  WaylandProtocolLog protocol;
  test::StandInWatcher watcher;
  ASSERT_TRUE(test::GuiTest::runMainLoopUntil([&] { return watcher.ready(); }));
  LocalService service;
  DataHome data;
  ChildProcess app(kProgram, applicationOptions(service, data));
  // The watcher answers on this thread's main loop.
  ASSERT_TRUE(test::GuiTest::runMainLoopUntil([&] { return !watcher.registered().empty(); },
                                              std::chrono::seconds(60)))
      << app.standardError();
  std::string startPath;
  ASSERT_NO_FATAL_FAILURE(waitForStartPage(service, app, startPath));
  ASSERT_TRUE(watcher.activate(watcher.registered().front(), 600, 10));
  // The main window's, then the glance's.
  ASSERT_TRUE(test::GuiTest::runMainLoopUntil([&] { return protocol.appIds().size() >= 2; },
                                              std::chrono::seconds(30)))
      << testing::PrintToString(protocol.appIds()) << app.standardError();
  for (const std::string& id : protocol.appIds()) {
    EXPECT_EQ(id, Bundle::main().bundleIdentifier());
  }
  app.terminate();
}

// The first launch asks whether Nimbaro may send notifications: on Wayland, where no client
// places its windows, the question is transient for the main window, so the compositor keeps
// it over that window. Weston 10 still places it as any new window, not on the main window.
TEST(ApplicationProcessTest, TheFirstLaunchsQuestionIsTransientForTheMainWindowOnWayland) {
  WaylandProtocolLog protocol;
  LocalService service;
  DataHome data;
  ChildProcess app(kProgram, applicationOptions(service, data));
  // The main window's toplevel names its app id first; the question's names its parent.
  const auto toplevelOf = [](const std::string& text, std::size_t call) {
    const std::size_t at = text.rfind("xdg_toplevel@", call);
    return at == std::string::npos ? std::string() : text.substr(at, call - at);
  };
  std::string mainToplevel, parent;
  ASSERT_TRUE(waitFor(
      [&] {
        const std::string text = protocol.text();
        const std::size_t named = text.find(".set_app_id(\"");
        const std::string call = ".set_parent(xdg_toplevel@";
        const std::size_t parented = text.find(call);
        if (named == std::string::npos || parented == std::string::npos) return false;
        mainToplevel = toplevelOf(text, named);
        const std::size_t from = parented + std::string(".set_parent(").size();
        parent = text.substr(from, text.find(')', from) - from);
        return true;
      },
      std::chrono::seconds(60)))
      << app.standardError();
  EXPECT_FALSE(mainToplevel.empty());
  EXPECT_EQ(parent, mainToplevel);
  // The question drawn, for the picture: its surface took a buffer after it named its parent.
  ASSERT_TRUE(waitFor(
      [&] {
        const std::string text = protocol.text();
        const std::size_t parented = text.find(".set_parent(xdg_toplevel@");
        const std::size_t attached = text.find(".attach(wl_buffer@", parented);
        return attached != std::string::npos &&
               text.find(".commit()", attached) != std::string::npos;
      },
      std::chrono::seconds(30)))
      << "the question is drawn";
  std::filesystem::create_directories(test::artifactsDir("app"));
  EXPECT_TRUE(test::saveDesktopScreenshot(test::artifactsDir("app") / "wayland-question.png"));
  app.terminate();
}

// Where the desktop gives no global hotkey, its keyboard settings run `nimbaro --toggle-ask-nb`:
// the running instance shows its Ask NB panel, and hides it the next time. The windows carry
// the application's id as their class, which the desktop entry's StartupWMClass names.
TEST(ApplicationProcessTest, TheToggleCommandShowsAndHidesTheRunningInstancesPanel) {
  FirstInstance first;
  ASSERT_NO_FATAL_FAILURE(first.start());
  ASSERT_TRUE(waitFor([&] { return !shownWindows(first.app).empty(); }, std::chrono::seconds(30)));
  ASSERT_TRUE(
      waitFor([&] { return !managedWindowsOf(first.app).empty(); }, std::chrono::seconds(30)));
  for (const std::string& window : managedWindowsOf(first.app)) {
    EXPECT_NE(outputOf("xprop -id " + window + " WM_CLASS")
                  .find("\"" + Bundle::main().bundleIdentifier() + "\""),
              std::string::npos)
        << outputOf("xprop -id " + window + " WM_CLASS WM_NAME");
  }
  const auto panelShown = [&] { return !shownWindows(first.app, "Ask NB").empty(); };
  EXPECT_FALSE(panelShown());

  ChildProcess::Options toggle = first.options;
  toggle.arguments = {"--toggle-ask-nb"};
  for (bool shown : {true, false}) {
    ChildProcess command(kProgram, toggle);
    EXPECT_EQ(command.waitForExit(std::chrono::seconds(30)), 0) << command.standardError();
    // A hand-over warns of nothing (GLib did: "did not unregister from D-Bus").
    EXPECT_EQ(command.standardError().find("WARNING"), std::string::npos)
        << command.standardError();
    EXPECT_EQ(command.standardError().find("CRITICAL"), std::string::npos)
        << command.standardError();
    EXPECT_TRUE(waitFor([&] { return panelShown() == shown; }, std::chrono::seconds(20)))
        << (shown ? "shown" : "hidden") << "\n"
        << first.app.standardError();
  }
  // The command started no instance of its own.
  first.endAsTheOnlyInstance(first.service.requests());
}

// `scripts/run-local BUILD 'nimbaro://…'` while Nimbaro runs: the link goes to the running
// instance and no second local service starts (the port it would take is taken here, so a
// second service would say so).
TEST(ApplicationProcessTest, TheRunCommandHandsALinkToTheRunningInstanceWithoutAService) {
  FirstInstance first;
  ASSERT_NO_FATAL_FAILURE(first.start());

  ChildProcess::Options runOptions;
  runOptions.arguments = {NB_BINARY_DIR, "nimbaro://stock-detail?ticker=AMD"};
  runOptions.setVariables["NB_LOCAL_SERVICE_PORT"] = std::to_string(first.service.port());
  runOptions.setVariables["NB_RUN_DATA_HOME"] = first.data.path();
  ChildProcess run(std::string(NB_SOURCE_DIR) + "/scripts/run-local", runOptions);
  EXPECT_EQ(run.waitForExit(std::chrono::seconds(60)), 0) << run.standardError();
  EXPECT_EQ(run.standardError().find("is taken"), std::string::npos) << run.standardError();

  auto shown = first.service.waitForRequests(
      [](const nlohmann::json& r) {
        return countRequests(r, "/stock-detail", "ticker", "AMD") >= 1;
      },
      std::chrono::seconds(30));
  ASSERT_TRUE(shown) << first.app.standardError();
  first.endAsTheOnlyInstance(*shown);
}

// --help names every command and the folders this very run keeps its settings and data in,
// also without a display.
TEST(ApplicationProcessTest, HelpListsTheCommandsAndThisRunsFolders) {
  DataHome data;
  TempDir cache("nb-app-cache");
  ChildProcess::Options options;
  // The help goes to standard output; ChildProcess keeps standard error.
  options.arguments = {"-c", "exec \"$0\" --help >&2", kProgram};
  options.setVariables["XDG_DATA_HOME"] = data.path();
  options.setVariables["XDG_CACHE_HOME"] = cache.path().string();
  options.unsetVariables = {"DISPLAY", "WAYLAND_DISPLAY"};
  ChildProcess help("/bin/sh", options);
  EXPECT_EQ(help.waitForExit(std::chrono::seconds(30)), 0) << help.standardError();
  const std::string text = help.standardError();
  const Bundle& bundle = Bundle::main();
  for (const std::string& expected : {
           std::string("nimbaro --deliver-notification FILE"),
           std::string("nimbaro --help"),
           std::string("nimbaro://stock-detail?ticker=NVDA"),
           data.path() + "/" + bundle.appGroupIdentifier() + "/defaults.sqlite3",
           data.path() + "/" + bundle.bundleIdentifier() + "/defaults.sqlite3",
           data.path() + "/" + bundle.bundleIdentifier() + "/website-data",
           cache.path().string() + "/" + bundle.bundleIdentifier() + "/website-data",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  }
}

// Started by the bus for the desktop's search, without a window and without a tray to quit it
// from, the process answers the searches and quits by itself once they stop, instead of
// staying in memory until the session ends.
TEST(ApplicationProcessTest, AServiceStartedForSearchesQuitsWhenTheyStop) {
  LocalService service;
  DataHome data;
  ChildProcess::Options options = applicationOptions(service, data);
  options.arguments = {"--gapplication-service"};
  ChildProcess app(kProgram, options);
  const std::string search =
      "gdbus call --session --dest " + Bundle::main().bundleIdentifier() + " --object-path " +
      Bundle::applicationObjectPath(Bundle::main().bundleIdentifier()) +
      "/SearchProvider --method org.gnome.Shell.SearchProvider2.GetInitialResultSet \"['nv']\" "
      ">/dev/null 2>&1";
  ASSERT_TRUE(
      test::waitFor([&] { return std::system(search.c_str()) == 0; }, std::chrono::seconds(30)))
      << "the search provider never answered";
  const auto answered = std::chrono::steady_clock::now();
  const auto status =
      app.waitForExit(std::chrono::milliseconds(Application::serviceIdleTimeoutMilliseconds +
                                                Application::serviceIdleCheckMilliseconds + 30000));
  ASSERT_TRUE(status.has_value()) << "still running long after the last search";
  EXPECT_EQ(*status, 0) << app.standardError();
  // Not at once: the idle time counts from the last search.
  EXPECT_GE(std::chrono::steady_clock::now() - answered,
            std::chrono::milliseconds(Application::serviceIdleTimeoutMilliseconds / 2));
}

// An inquiry answers and exits without a file written, also with a display at hand (where the
// toolkit would otherwise start and open the settings).
TEST(ApplicationProcessTest, InquiriesAnswerAndWriteNothing) {
  TempDir home("nb-app-inquiry");
  for (const std::string& option : {std::string("--version"), std::string("--help")}) {
    ChildProcess::Options options;
    options.arguments = {"-c", "exec \"$0\" " + option + " >&2", kProgram};
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
      options.setVariables[name] = (home.path() / name).string();
    }
    ChildProcess inquiry("/bin/sh", options);
    EXPECT_EQ(inquiry.waitForExit(std::chrono::seconds(30)), 0)
        << option << ": " << inquiry.standardError();
    if (option == "--version") {
      const BuildSettings& settings = Bundle::main().settings();
      EXPECT_EQ(inquiry.standardError(),
                "nimbaro " + settings.shortVersion + " (build " + settings.buildVersion + ")\n");
    }
    EXPECT_TRUE(std::filesystem::is_empty(home.path())) << option << " wrote a file";
  }
}

TEST(ApplicationProcessTest, WithoutADisplayItSaysSoAndFails) {
  ChildProcess::Options options;
  options.unsetVariables = {"DISPLAY", "WAYLAND_DISPLAY"};
  ChildProcess app(kProgram, options);
  const auto status = app.waitForExit(std::chrono::seconds(30));
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  EXPECT_EQ(app.standardError(), "nimbaro: no display available (DISPLAY/WAYLAND_DISPLAY unset)\n");
}

// Where a window stands on the screen, in the display's pixels, as xwininfo reads it.
struct ScreenArea {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenArea&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ScreenArea& a) {
  return out << a.width << "x" << a.height << "+" << a.x << "+" << a.y;
}

std::optional<ScreenArea> screenAreaOf(const std::string& windowArgument) {
  const std::string command = "xwininfo " + windowArgument + " 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return std::nullopt;
  ScreenArea area;
  int found = 0;
  char line[512];
  while (std::fgets(line, sizeof line, pipe.get())) {
    found += std::sscanf(line, " Absolute upper-left X: %d", &area.x) == 1;
    found += std::sscanf(line, " Absolute upper-left Y: %d", &area.y) == 1;
    found += std::sscanf(line, " Width: %d", &area.width) == 1;
    found += std::sscanf(line, " Height: %d", &area.height) == 1;
  }
  if (found != 4) return std::nullopt;
  return area;
}

// The main window of the process `pid` once the window manager shows it and it has stopped
// changing its size; none when it does not come.
std::optional<unsigned long> shownMainWindow(pid_t pid) {
  std::optional<ScreenArea> last;
  int sameFor = 0;
  std::optional<unsigned long> shown;
  const auto settled = [&] {
    for (unsigned long id : wm::clientList()) {
      if (wm::propertyValue(wm::idArgument(id), "_NET_WM_PID") != std::to_string(pid)) continue;
      // A normal window states its type or none.
      const auto types = wm::windowType(id);
      if (!types.empty() &&
          std::find(types.begin(), types.end(), "_NET_WM_WINDOW_TYPE_NORMAL") == types.end()) {
        continue;
      }
      const auto area = screenAreaOf(wm::idArgument(id));
      sameFor = area && area == last ? sameFor + 1 : 0;
      last = area;
      // The same for a second.
      if (sameFor >= 10) {
        shown = id;
        return true;
      }
    }
    return false;
  };
  if (waitFor(settled, std::chrono::seconds(60))) return shown;
  for (unsigned long id : wm::clientList()) {
    std::cerr << "client " << id << " pid "
              << wm::propertyValue(wm::idArgument(id), "_NET_WM_PID").value_or("-") << " types "
              << ::testing::PrintToString(wm::windowType(id)) << "\n";
  }
  return std::nullopt;
}

// On a laptop's screen, and at twice the scale on a full-HD one (where the window's own
// 1440 × 900 would be 2880 × 1800 pixels): the window opens inside the screen, close button
// and all, also where the screen is smaller than the window's minimum size.
void opensInsideTheScreen(const std::map<std::string, std::string>& variables) {
  LocalService service;
  DataHome data;
  ChildProcess::Options options = applicationOptions(service, data);
  for (const auto& [name, value] : variables) options.setVariables[name] = value;
  ChildProcess app(kProgram, options);
  const auto window = shownMainWindow(app.pid());
  ASSERT_TRUE(window) << app.standardError();
  const auto screen = screenAreaOf("-root");
  const auto area = screenAreaOf(wm::idArgument(*window));
  ASSERT_TRUE(screen && area);
  EXPECT_GE(area->x, 0) << *area << " on " << *screen;
  EXPECT_GE(area->y, 0) << *area << " on " << *screen;
  EXPECT_LE(area->x + area->width, screen->width) << *area << " on " << *screen;
  EXPECT_LE(area->y + area->height, screen->height) << *area << " on " << *screen;
  // As large as the screen lets it be, nearly.
  EXPECT_GE(area->width, screen->width * 9 / 10) << *area << " on " << *screen;
  EXPECT_GE(area->height, screen->height * 9 / 10) << *area << " on " << *screen;
  const auto picture = test::captureWindow(*window);
  if (picture) {
    EXPECT_TRUE(picture->savePng(std::filesystem::path(NB_BINARY_DIR) / "gui-artifacts" / "app" /
                                 ("window-on-" + std::to_string(screen->width) + "x" +
                                  std::to_string(screen->height) +
                                  (variables.count("GDK_SCALE") ? "-scale-2" : "") + ".png")));
  }
  app.terminate();
}

TEST(ApplicationProcessTest, ANewWindowOpensInsideTheScreenOn1366x768Screen) {
  opensInsideTheScreen({});
}

TEST(ApplicationProcessTest, ANewWindowAtDoubleScaleOpensInsideTheScreenOn1920x1080Screen) {
  opensInsideTheScreen({{"GDK_SCALE", "2"}});
}

// The user maximizes the window with a double click on its title strip and the application
// ends (as the session does when the user logs out): the next launch opens it maximized.
TEST(ApplicationProcessTest, AMaximizedWindowComesBackMaximizedAfterARestart) {
  LocalService service;
  DataHome data;
  const auto maximized = [](unsigned long window) {
    return wm::hasState(window, "_NET_WM_STATE_MAXIMIZED_VERT") &&
           wm::hasState(window, "_NET_WM_STATE_MAXIMIZED_HORZ");
  };
  // Answered before: the first launch's question would stand modal over the main window and
  // take the double click.
  DefaultsSuite::open(Bundle::main().bundleIdentifier())
      ->set(std::string(UserNotificationCenter::authorizationKey), std::string("authorized"));
  {
    ChildProcess first(kProgram, applicationOptions(service, data));
    const auto window = shownMainWindow(first.pid());
    ASSERT_TRUE(window) << first.standardError();
    EXPECT_FALSE(maximized(*window)) << "a first launch opens at the window's own size";
    const auto area = screenAreaOf(wm::idArgument(*window));
    ASSERT_TRUE(area);
    // The middle of the title strip, between the menus and the window's buttons.
    test::xdotool("mousemove --sync " + std::to_string(area->x + area->width / 2) + " " +
                  std::to_string(area->y + 12) + " click --repeat 2 --delay 60 1");
    ASSERT_TRUE(waitFor([&] { return maximized(*window); }, std::chrono::seconds(30)))
        << "a double click maximizes";
    // What the window keeps is written at once, not only when it closes.
    ASSERT_TRUE(waitFor(
        [] {
          return DefaultsSuite::open(Bundle::main().bundleIdentifier())
                     ->boolValue("nbMainWindowMaximized") == std::optional<bool>(true);
        },
        std::chrono::seconds(10)))
        << "the window's maximizing is kept";
    first.terminate();
  }
  ChildProcess second(kProgram, applicationOptions(service, data));
  const auto window = shownMainWindow(second.pid());
  ASSERT_TRUE(window) << second.standardError();
  EXPECT_TRUE(waitFor([&] { return maximized(*window); }, std::chrono::seconds(30)))
      << "opened with the states " << ::testing::PrintToString(wm::state(*window));
  second.terminate();
}

}  // namespace
}  // namespace nb::test
