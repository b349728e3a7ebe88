// The main content view in a real window with real web views on the local service: tabs that
// switch without reloading, closing and reopening, the split view, the sheets, the layouts of
// the tab-bar styles and the single-page mode. Screenshots of each layout land in the build
// folder (gui-artifacts/views/).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/web/ContentView.hpp"
#include "Nimbaro/web/Coordinator.hpp"
#include "Nimbaro/web/WebProcessRecovery.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WebViewContainer.hpp"
#include "Nimbaro/web/WorkspaceController.hpp"
#include "Nimbaro/web/WorkspaceNameSheet.hpp"
#include "Nimbaro/web/WorkspaceSidebar.hpp"
#include "Nimbaro/web/WorkspaceStore.hpp"
#include "Nimbaro/web/WorkspaceTopBar.hpp"
#include "Nimbaro/web/views/TabWebViewHost.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/log/Logger.hpp"
#include "platform/ui/WindowChromeCss.hpp"
#include "platform/web/WebKitView.hpp"
#include "platform/web/WebView.hpp"
#include "support/ChildProcess.hpp"
#include "support/LocalService.hpp"
#include "support/Screenshot.hpp"
#include "support/ServiceGuiTest.hpp"
#include "support/TabBarStyleLayouts.hpp"
#include "support/TempDir.hpp"
#include "support/XScreen.hpp"

namespace nb {
namespace {

using Payload = WorkspaceStore::Payload;
using Tab = WorkspaceStore::Tab;
using Style = SettingsStore::TabBarStyle;
using test::GuiTest;

// The running web content processes of this test process: the engine's WebKitWebProcess
// children (the sandbox may sit between them and us), found in /proc.
std::vector<pid_t> webProcesses() {
  auto statOf = [](const std::filesystem::path& dir, std::string& comm, pid_t& parent,
                   char& state) {
    std::ifstream in(dir / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return false;
    comm = text.substr(open + 1, close - open - 1);
    return std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) == 2;
  };
  std::map<pid_t, pid_t> parents;
  std::map<pid_t, std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string comm;
    pid_t parent = 0;
    char state = 0;
    if (!statOf(entry.path(), comm, parent, state)) continue;
    const pid_t pid = std::stoi(name);
    parents[pid] = parent;
    // A process that has ended but not been reaped yet is no web process any more.
    if (state != 'Z' && state != 'X') names[pid] = comm;
  }
  std::vector<pid_t> out;
  for (const auto& [pid, comm] : names) {
    if (comm.rfind("WebKitWebProces", 0) != 0) continue;
    for (pid_t up = parents[pid]; up > 1; up = parents[up]) {
      if (up == getpid()) {
        out.push_back(pid);
        break;
      }
    }
  }
  return out;
}

// A port of 127.0.0.1 that was free a moment ago.
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// A new web process can take long to start on a loaded machine.
constexpr std::chrono::seconds kNewProcess{120};

class ContentViewGuiTest : public test::ServiceGuiTest {
 protected:
  static URL page(const std::string& query) {
    return *URL::parse(service_->url("/pages/counter.html?" + query));
  }

  void SetUp() override {
    GuiTest::SetUp();
    // The application draws every window in the dark appearance.
    WindowChromeCss::preferDarkTheme();
    static int counter = 0;
    auto suite = DefaultsSuite::open("nb.test.gui.views." + std::to_string(++counter));
    ASSERT_TRUE(suite);
    settings = std::make_unique<SettingsStore>(std::move(suite));
    settings->workspacesEnabled = true;
    settings->tabBarStyle = Style::sidebar;

    Payload payload;
    payload.activeWorkspaceId = "wks_default";
    payload.workspaces = {
        WorkspaceStore::Workspace{
            "wks_default",
            "Nimbaro",
            Date(1'700'000'000),
            Date(1'700'000'000),
            {Tab{"tab_one", "First", page("label=One&bg=%231b2a44"), std::nullopt, std::nullopt},
             Tab{"tab_two", "Second", page("label=Two&bg=%23173a2a"), std::nullopt, std::nullopt}},
            "tab_one"},
        WorkspaceStore::Workspace{
            "wks_research",
            "Research",
            Date(1'700'000'000),
            Date(1'700'000'000),
            {Tab{"tab_far", "Far", page("label=Far"), std::nullopt, std::nullopt}},
            "tab_far"},
    };
    stored = payload;

    controller = std::make_unique<WorkspaceController>(
        [this](const URL& start) {
          ++viewsMade;
          return WebViewContainer::makeWebView(start, coordinator());
        },
        WorkspaceController::Persistence{.load = [this] { return stored; },
                                         .save = [this](const Payload& p) { stored = p; }},
        webState, executor());

    content = std::make_unique<ContentView>(*settings, *controller, webState, [this] {
      auto made = WebViewContainer::makeWebView(page("label=Single&bg=%23442222"), coordinator());
      singlePage = made.webView;
      return made;
    });
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(1280, 800);
    window->set_child(content->widget());
    window->present();
    ASSERT_TRUE(runMainLoopUntil([&] { return content->widget().get_mapped(); }));
  }

  void TearDown() override {
    if (window) window->unset_child();
    content.reset();
    controller.reset();
    if (window) window->destroy();
    window.reset();
    GuiTest::TearDown();
  }

  std::shared_ptr<WebViewContainer::Coordinator> coordinator() {
    WebViewContainer::Coordinator::Environment environment;
    environment.webState = &webState;
    return std::make_shared<WebViewContainer::Coordinator>(std::move(environment));
  }

  Tab tabNamed(const std::string& id) const {
    for (const auto& w : controller->payload.get().workspaces) {
      for (const Tab& t : w.tabs) {
        if (t.id == id) return t;
      }
    }
    throw std::out_of_range("no tab " + id);
  }

  std::shared_ptr<WebView> viewOf(const std::string& tabId) {
    return controller->webView(tabNamed(tabId));
  }

  // The page shows its label as its title once its document is ready.
  static bool waitForPage(WebView& view, const std::string& label) {
    return runMainLoopUntil([&] { return !view.isLoading() && view.title() == label; });
  }

  static std::optional<double> number(WebView& view, const std::string& script) {
    bool done = false;
    std::optional<double> result;
    view.evaluateJavaScript(script, [&](std::optional<JSValue> value, std::optional<std::string>) {
      if (value) result = value->asNumber();
      done = true;
    });
    if (!runMainLoopUntil([&] { return done; }))
      ADD_FAILURE() << "the page did not answer " << script;
    return result;
  }

  std::vector<std::string> hostKeysWhenSettled(const std::vector<std::string>& expected) {
    if (runMainLoopUntil([&] { return content->tabHostKeys() == expected; })) return expected;
    return content->tabHostKeys();
  }

  bool widgetIsHostedBy(WebView& view, TabWebViewHost* host) {
    Gtk::Widget& widget = WebKitView::widget(view);
    return host && host->holdsWidget() && widget.get_parent() == host;
  }

  WebState webState;
  std::unique_ptr<SettingsStore> settings;
  Payload stored;
  int viewsMade = 0;
  std::unique_ptr<WorkspaceController> controller;
  std::shared_ptr<WebView> singlePage;
  std::unique_ptr<ContentView> content;
  std::unique_ptr<Gtk::Window> window;
};

TEST_F(ContentViewGuiTest, TabsSwitchWithoutReloadingTheirPages) {
  auto one = viewOf("tab_one");
  ASSERT_TRUE(waitForPage(*one, "One"));
  EXPECT_EQ(number(*one, "bump(); bump();"), 2);
  ASSERT_TRUE(content->sidebar());

  content->sidebar()->row("tab_two")->clicked(1);
  EXPECT_EQ(hostKeysWhenSettled({"tab_two"}), std::vector<std::string>{"tab_two"});
  auto two = viewOf("tab_two");
  ASSERT_TRUE(waitForPage(*two, "Two"));
  EXPECT_TRUE(widgetIsHostedBy(*two, content->tabHosts().at(0)));
  EXPECT_EQ(webState.webView(), two);

  content->sidebar()->row("tab_one")->clicked(1);
  EXPECT_EQ(hostKeysWhenSettled({"tab_one"}), std::vector<std::string>{"tab_one"});
  EXPECT_TRUE(widgetIsHostedBy(*one, content->tabHosts().at(0)));
  // The same page, still holding what it counted.
  EXPECT_EQ(number(*one, "window.counter"), 2);

  // Changing the bars around the page leaves it alone too.
  settings->tabBarStyle = Style::both;
  ASSERT_TRUE(runMainLoopUntil([&] { return content->topBar() != nullptr; }));
  EXPECT_EQ(number(*one, "window.counter"), 2);
  EXPECT_EQ(viewsMade, 2);
}

TEST_F(ContentViewGuiTest, ClosingATabAndReopeningIt) {
  content->sidebar()->row("tab_two")->clicked(1);
  auto two = viewOf("tab_two");
  ASSERT_TRUE(waitForPage(*two, "Two"));

  content->sidebar()->row("tab_two")->closeButton().activate();
  ASSERT_TRUE(runMainLoopUntil([&] { return content->sidebar()->row("tab_two") == nullptr; }));
  EXPECT_EQ(hostKeysWhenSettled({"tab_one"}), std::vector<std::string>{"tab_one"});
  EXPECT_EQ(content->sidebar()->rowOrder(), std::vector<std::string>{"tab_one"});
  EXPECT_TRUE(content->sidebar()->row("tab_one")->isActive());

  const std::optional<std::string> reopened = controller->reopenClosedTab();
  ASSERT_TRUE(reopened);
  EXPECT_EQ(hostKeysWhenSettled({*reopened}), std::vector<std::string>{*reopened});
  EXPECT_EQ(content->sidebar()->rowOrder(), (std::vector<std::string>{"tab_one", *reopened}));
  auto again = viewOf(*reopened);
  EXPECT_NE(again, two);
  EXPECT_TRUE(waitForPage(*again, "Two"));
}

// A page taken out of the window and put back is set up again by the engine, which keeps what
// it had in the page's web process (about 20 MB at each tab switch with accelerated drawing):
// a tab that is not shown keeps its page in the window, hidden, until the tab closes.
TEST_F(ContentViewGuiTest, ASwitchedAwayTabKeepsItsPageInTheWindowUntilItCloses) {
  auto one = viewOf("tab_one");
  ASSERT_TRUE(waitForPage(*one, "One"));
  Gtk::Widget& page = WebKitView::widget(*one);
  int taken = 0;
  auto unrealized = page.signal_unrealize().connect([&] { ++taken; });
  for (int round = 0; round < 3; ++round) {
    content->sidebar()->row("tab_two")->clicked(1);
    ASSERT_EQ(hostKeysWhenSettled({"tab_two"}), std::vector<std::string>{"tab_two"});
    ASSERT_TRUE(waitForPage(*viewOf("tab_two"), "Two"));
    EXPECT_TRUE(page.get_realized()) << "round " << round;
    EXPECT_FALSE(page.get_mapped()) << "round " << round;
    content->sidebar()->row("tab_one")->clicked(1);
    ASSERT_EQ(hostKeysWhenSettled({"tab_one"}), std::vector<std::string>{"tab_one"});
    EXPECT_TRUE(widgetIsHostedBy(*one, content->tabHosts().at(0)));
    ASSERT_TRUE(runMainLoopUntil([&] { return page.get_mapped(); })) << "round " << round;
  }
  EXPECT_EQ(taken, 0) << "the page left the window at a tab switch";
  EXPECT_EQ(viewsMade, 2);

  // Closed while another tab is shown: its page goes with it, and the other tab's stays.
  std::weak_ptr<WebView> two = viewOf("tab_two");
  ASSERT_TRUE(controller->closeTab("tab_two"));
  ASSERT_TRUE(runMainLoopUntil([&] { return two.expired(); }))
      << "a closed tab's page stayed in the window";
  // Closed while shown, too.
  std::weak_ptr<WebView> first = one;
  one.reset();
  unrealized.disconnect();
  ASSERT_TRUE(controller->closeTab("tab_one"));
  ASSERT_TRUE(runMainLoopUntil([&] { return first.expired(); }))
      << "the closed tab's page stayed in the window";
}

TEST_F(ContentViewGuiTest, TheSplitViewShowsTwoPagesSideBySide) {
  auto one = viewOf("tab_one");
  ASSERT_TRUE(waitForPage(*one, "One"));
  EXPECT_EQ(number(*one, "bump();"), 1);

  controller->openSplit("tab_two");
  EXPECT_EQ(hostKeysWhenSettled({"split-left-tab_one", "split-right-tab_two"}),
            (std::vector<std::string>{"split-left-tab_one", "split-right-tab_two"}));
  ASSERT_TRUE(content->splitView());
  auto two = viewOf("tab_two");
  ASSERT_TRUE(waitForPage(*two, "Two"));
  const auto hosts = content->tabHosts();
  ASSERT_EQ(hosts.size(), 2u);
  EXPECT_TRUE(widgetIsHostedBy(*one, hosts[0]));
  EXPECT_TRUE(widgetIsHostedBy(*two, hosts[1]));
  EXPECT_EQ(webState.webView(), one);
  EXPECT_GT(WebKitView::widget(*one).get_width(), 200);
  EXPECT_GT(WebKitView::widget(*two).get_width(), 200);
  EXPECT_TRUE(test::saveScreenshot(content->widget(), test::artifactsDir("views") / "split.png"));

  controller->splitTabId = std::nullopt;
  EXPECT_EQ(hostKeysWhenSettled({"tab_one"}), std::vector<std::string>{"tab_one"});
  EXPECT_FALSE(content->splitView());
  EXPECT_TRUE(widgetIsHostedBy(*one, content->tabHosts().at(0)));
  EXPECT_EQ(number(*one, "window.counter"), 1);
}

TEST_F(ContentViewGuiTest, TheRenameSheetRenamesATab) {
  ASSERT_TRUE(waitForPage(*viewOf("tab_one"), "One"));
  content->sidebar()->row("tab_two")->clicked(2);
  ASSERT_TRUE(runMainLoopUntil([&] { return content->sheet() != nullptr; }));
  WorkspaceNameSheet& sheet = *content->sheet();
  EXPECT_EQ(sheet.titleLabel().get_text(), "Rename Tab");
  EXPECT_EQ(sheet.field().get_text().raw(), tabNamed("tab_two").title);
  ASSERT_TRUE(sheet.resetButton());
  EXPECT_TRUE(sheet.primaryButton().get_sensitive());
  EXPECT_TRUE(test::saveScreenshot(content->widget(),
                                   test::artifactsDir("views") / "rename-tab-sheet.png"));

  sheet.field().set_text("  \n ");
  EXPECT_FALSE(sheet.primaryButton().get_sensitive());
  sheet.field().set_text("  Research notes \n");
  EXPECT_TRUE(sheet.primaryButton().get_sensitive());
  sheet.primaryButton().activate();

  ASSERT_TRUE(runMainLoopUntil([&] { return content->sheet() == nullptr; }));
  EXPECT_FALSE(controller->renamingTabId.get());
  EXPECT_EQ(tabNamed("tab_two").title, "Research notes");
  ASSERT_TRUE(runMainLoopUntil([&] {
    return content->sidebar()->row("tab_two")->titleLabel().get_text() == "Research notes";
  }));
}

TEST_F(ContentViewGuiTest, EscapeClosesTheSaveSheetWithoutSaving) {
  controller->saveSheetVisible = true;
  ASSERT_TRUE(runMainLoopUntil([&] { return content->sheet() != nullptr; }));
  WorkspaceNameSheet& sheet = *content->sheet();
  EXPECT_EQ(sheet.titleLabel().get_text(), "Save Current Tabs as Workspace");
  EXPECT_EQ(sheet.field().get_text(), "");
  EXPECT_FALSE(sheet.primaryButton().get_sensitive());
  EXPECT_FALSE(sheet.resetButton());
  sheet.field().set_text("Earnings Week");
  EXPECT_TRUE(
      test::saveScreenshot(content->widget(), test::artifactsDir("views") / "save-sheet.png"));
  sheet.pressEscape();

  ASSERT_TRUE(runMainLoopUntil([&] { return content->sheet() == nullptr; }));
  EXPECT_FALSE(controller->saveSheetVisible.get());
  EXPECT_EQ(controller->payload.get().workspaces.size(), 2u);

  // Shown again, it starts empty.
  controller->saveSheetVisible = true;
  ASSERT_TRUE(runMainLoopUntil([&] { return content->sheet() != nullptr; }));
  EXPECT_EQ(content->sheet()->field().get_text(), "");
}

TEST_F(ContentViewGuiTest, EachTabBarStyleLaysOutItsBars) {
  ASSERT_TRUE(waitForPage(*viewOf("tab_one"), "One"));
  for (const test::TabBarStyleLayout& c : test::tabBarStyleLayouts()) {
    const std::string name(c.style.rawValue());
    SCOPED_TRACE(name);
    settings->tabBarStyle = c.style;
    ASSERT_TRUE(runMainLoopUntil([&] {
      return (content->topBar() != nullptr) == c.topBar.has_value() &&
             (content->sidebar() != nullptr) == c.sidebar.has_value() &&
             content->showsDivider() == c.divider;
    }));
    if (c.topBar) {
      EXPECT_EQ(content->topBar()->topInset(), *c.topBar);
    }
    if (c.sidebar) {
      EXPECT_EQ(content->sidebar()->topInset(), *c.sidebar);
    }
    EXPECT_TRUE(
        test::saveScreenshot(content->widget(), test::artifactsDir("views") / (name + ".png")));
    if (c.sidebar) {
      EXPECT_EQ(content->sidebar()->get_width(), WorkspaceSidebar::width);
    }
    if (c.topBar) {
      EXPECT_EQ(content->topBar()->get_height(), 30 + WorkspaceTopBar::rowHeight);
      // The picker shows only while the top bar is the only bar.
      EXPECT_EQ(content->topBar()->workspacePicker().get_visible(), c.style == Style::topBar);
    }
    EXPECT_EQ(content->tabHostKeys(), std::vector<std::string>{"tab_one"});
  }
}

// "Delete "Research"" is drawn as a destructive item and deletes the workspace when chosen.
TEST_F(ContentViewGuiTest, TheDeleteWorkspaceItemLooksDestructive) {
  controller->switchWorkspace("wks_research");
  ASSERT_TRUE(content->sidebar());
  content->sidebar()->renderNow();
  Gtk::MenuButton& header = content->sidebar()->headerButton();
  header.popup();
  Gtk::Button* remove = nullptr;
  ASSERT_TRUE(runMainLoopUntil([&] {
    auto* popover = header.get_popover();
    if (!popover) return false;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& w) {
      if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && b->has_css_class("nb-menu-destructive")) {
        remove = b;
      }
      for (Gtk::Widget* c = w.get_first_child(); c; c = c->get_next_sibling()) walk(*c);
    };
    walk(*popover);
    return remove != nullptr && remove->get_mapped();
  }));
  auto* label = dynamic_cast<Gtk::Label*>(remove->get_child());
  ASSERT_TRUE(label);
  EXPECT_EQ(label->get_text(), "Delete \"Research\"");
  const Gdk::RGBA color = label->get_style_context()->get_color();
  EXPECT_GT(color.get_red(), 0.8);
  EXPECT_LT(color.get_green(), 0.3);
  EXPECT_TRUE(
      test::saveScreenshot(*window, test::artifactsDir("views") / "delete-workspace-item.png"));
  remove->activate();
  ASSERT_TRUE(runMainLoopUntil([&] { return controller->payload.get().workspaces.size() == 1; }));
  EXPECT_EQ(controller->payload.get().activeWorkspaceId, "wks_default");
}

// Long names are cut inside the column: the sidebar stays 220 wide and the page keeps the rest.
TEST_F(ContentViewGuiTest, LongNamesDoNotWidenTheSidebar) {
  ASSERT_TRUE(content->sidebar());
  const std::string names[] = {
      "A workspace name of exactly fifty-one characters...",
      std::string(80, 'W'),
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    controller->renameWorkspace("wks_default", name);
    controller->renameTab("tab_one", name);
    content->sidebar()->renderNow();
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return content->sidebar()->workspaceNameLabel().get_text().raw() == name; }));
    drainMainLoop();
    ASSERT_TRUE(runMainLoopUntil([&] {
      return content->sidebar()->get_width() == WorkspaceSidebar::width;
    })) << "the sidebar is "
        << content->sidebar()->get_width() << " wide";
    int minimum = 0;
    int natural = 0;
    int baseline = 0;
    content->sidebar()->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline,
                                baseline);
    EXPECT_EQ(natural, WorkspaceSidebar::width);
    EXPECT_TRUE(content->sidebar()->workspaceNameLabel().get_layout()->is_ellipsized());
  }
  EXPECT_TRUE(
      test::saveScreenshot(content->widget(), test::artifactsDir("views") / "long-names.png"));
}

TEST_F(ContentViewGuiTest, WorkspacesOffShowTheSinglePageAndOnAgainTheActiveTab) {
  auto one = viewOf("tab_one");
  settings->workspacesEnabled = false;
  ASSERT_TRUE(runMainLoopUntil([&] { return content->showsSinglePage(); }));
  EXPECT_FALSE(content->topBar());
  EXPECT_FALSE(content->sidebar());
  EXPECT_FALSE(content->showsDivider());
  ASSERT_TRUE(singlePage);
  EXPECT_EQ(webState.webView(), singlePage);
  ASSERT_TRUE(waitForPage(*singlePage, "Single"));
  EXPECT_TRUE(
      test::saveScreenshot(content->widget(), test::artifactsDir("views") / "single-page.png"));

  // The sheets still appear when asked for.
  controller->renamingWorkspaceId = "wks_research";
  ASSERT_TRUE(runMainLoopUntil([&] { return content->sheet() != nullptr; }));
  EXPECT_EQ(content->sheet()->field().get_text(), "Research");
  content->sheet()->cancelButton().activate();
  ASSERT_TRUE(runMainLoopUntil([&] { return content->sheet() == nullptr; }));
  EXPECT_FALSE(controller->renamingWorkspaceId.get());

  settings->workspacesEnabled = true;
  ASSERT_TRUE(runMainLoopUntil([&] { return !content->showsSinglePage(); }));
  EXPECT_TRUE(content->sidebar());
  EXPECT_EQ(content->tabHostKeys(), std::vector<std::string>{"tab_one"});
  // The single page's view is gone; page commands reach the active tab again.
  EXPECT_EQ(webState.webView(), one);
  EXPECT_EQ(viewsMade, 1);
}

TEST_F(ContentViewGuiTest, AWorkspaceWithoutTabsShowsBlackWithItsBars) {
  settings->tabBarStyle = Style::both;
  ASSERT_TRUE(runMainLoopUntil([&] { return content->topBar() && content->sidebar(); }));
  Payload emptied = controller->payload.get();
  emptied.workspaces[0].tabs.clear();
  emptied.workspaces[0].activeTabId = std::nullopt;
  controller->payload = emptied;
  EXPECT_EQ(hostKeysWhenSettled({}), std::vector<std::string>{});
  EXPECT_TRUE(content->topBar());
  EXPECT_TRUE(content->sidebar());
  EXPECT_TRUE(content->sidebar()->rowOrder().empty());
  EXPECT_TRUE(test::saveScreenshot(content->widget(), test::artifactsDir("views") / "no-tabs.png"));
}

TEST_F(ContentViewGuiTest, HoverHighlightsTheRowUnderThePointer) {
  settings->tabBarStyle = Style::both;
  ASSERT_TRUE(runMainLoopUntil([&] { return content->topBar() && content->sidebar(); }));
  WorkspaceSidebar& sidebar = *content->sidebar();
  WorkspaceTopBar& bar = *content->topBar();

  // Inactive rows hide their close button but keep its place.
  EXPECT_EQ(sidebar.row("tab_two")->closeButton().get_opacity(), 0.0);
  EXPECT_TRUE(sidebar.row("tab_two")->closeButton().get_visible());
  EXPECT_EQ(sidebar.row("tab_one")->closeButton().get_opacity(), 1.0);

  // From One to Two, with Two's enter arriving before One's leave.
  sidebar.pointerEnteredRow("tab_one");
  sidebar.pointerEnteredRow("tab_two");
  sidebar.pointerLeftRow("tab_one");
  EXPECT_EQ(sidebar.hoveredTabId(), std::optional<std::string>("tab_two"));
  EXPECT_TRUE(sidebar.row("tab_two")->isHovered());
  EXPECT_EQ(sidebar.row("tab_two")->closeButton().get_opacity(), 1.0);
  EXPECT_TRUE(sidebar.row("tab_two")->has_css_class("nb-hover"));
  // The active row keeps its solid fill under the pointer.
  sidebar.pointerEnteredRow("tab_one");
  EXPECT_TRUE(sidebar.row("tab_one")->has_css_class("nb-active"));
  EXPECT_FALSE(sidebar.row("tab_one")->has_css_class("nb-hover"));
  sidebar.pointerEnteredRow("tab_two");

  bar.pointerEnteredItem("tab_two");
  EXPECT_TRUE(bar.item("tab_two")->has_css_class("nb-hover"));
  EXPECT_EQ(bar.item("tab_two")->closeButton().get_opacity(), 1.0);
  bar.pointerLeftItem("tab_two");
  EXPECT_FALSE(bar.hoveredTabId());
  bar.pointerEnteredItem("tab_two");
  EXPECT_TRUE(test::saveScreenshot(content->widget(), test::artifactsDir("views") / "hover.png"));
}

TEST_F(ContentViewGuiTest, TheWorkspaceMenuOpensWithTheCurrentStateAndActs) {
  WorkspaceSidebar& sidebar = *content->sidebar();
  EXPECT_EQ(sidebar.workspaceNameLabel().get_text(), "Nimbaro");
  sidebar.headerButton().popup();
  ASSERT_TRUE(runMainLoopUntil([&] { return sidebar.headerButton().get_menu_model() != nullptr; }));
  auto menu = sidebar.headerButton().get_menu_model();
  // Sections: the workspaces; save and rename (no delete for the built-in one); close sidebar.
  ASSERT_EQ(menu->get_n_items(), 3);
  auto workspaces = menu->get_item_link(0, Gio::MenuModel::Link::SECTION);
  ASSERT_TRUE(workspaces);
  EXPECT_EQ(workspaces->get_n_items(), 2);
  sidebar.headerButton().popdown();

  // The second workspace item switches to "Research".
  sidebar.headerButton().activate_action("tabmenu.item1");
  ASSERT_TRUE(
      runMainLoopUntil([&] { return sidebar.workspaceNameLabel().get_text() == "Research"; }));
  EXPECT_EQ(sidebar.rowOrder(), std::vector<std::string>{"tab_far"});
  EXPECT_EQ(hostKeysWhenSettled({"tab_far"}), std::vector<std::string>{"tab_far"});
}

TEST_F(ContentViewGuiTest, TheTopBarTogglesTheSidebarAndOpensNewTabs) {
  settings->tabBarStyle = Style::topBar;
  ASSERT_TRUE(runMainLoopUntil([&] { return content->topBar() && !content->sidebar(); }));
  WorkspaceTopBar* bar = content->topBar();
  EXPECT_EQ(bar->sidebarToggle().get_tooltip_text(), "Show Sidebar (Ctrl+Backslash)");
  bar->sidebarToggle().activate();
  ASSERT_TRUE(runMainLoopUntil([&] { return content->sidebar() != nullptr; }));
  EXPECT_EQ(settings->tabBarStyle.get(), Style::both);
  ASSERT_TRUE(
      runMainLoopUntil([&] { return !content->topBar()->workspacePicker().get_visible(); }));
  EXPECT_EQ(content->topBar()->sidebarToggle().get_tooltip_text(), "Hide Sidebar (Ctrl+Backslash)");

  content->topBar()->newTabButton().activate();
  ASSERT_TRUE(runMainLoopUntil([&] { return content->topBar()->itemOrder().size() == 3; }));
  const std::string added = content->topBar()->itemOrder().back();
  EXPECT_EQ(content->sidebar()->rowOrder().back(), added);
  EXPECT_TRUE(content->topBar()->item(added)->isActive());
  EXPECT_EQ(content->topBar()->item(added)->iconSymbol(), "square.grid.2x2");
  EXPECT_EQ(hostKeysWhenSettled({added}), std::vector<std::string>{added});
}

// The page's web process dies under a shown tab (killed as the out-of-memory killer would):
// the end is logged with its reason and the page reloads once on its own. Ending again within
// a minute stops the reloads: the tab shows a message with a Reload button, which brings the
// page back.
TEST_F(ContentViewGuiTest, AKilledWebProcessReloadsOnceThenTheTabOffersReload) {
  LogCapture log;
  auto one = viewOf("tab_one");
  ASSERT_TRUE(waitForPage(*one, "One"));
  EXPECT_EQ(number(*one, "bump(); bump();"), 2);
  auto kill = [] {
    const std::vector<pid_t> pids = webProcesses();
    ASSERT_EQ(pids.size(), 1u) << "one page, one web process";
    ASSERT_EQ(::kill(pids[0], SIGKILL), 0);
  };
  kill();
  ASSERT_TRUE(runMainLoopUntil([&] { return log.countContaining("crashed; reloading") == 1; }))
      << "the end is logged";
  // A new process has the page again: it answers, from a fresh load.
  ASSERT_TRUE(runMainLoopUntil([&] { return number(*one, "window.counter") == 0; }, kNewProcess));
  EXPECT_TRUE(waitForPage(*one, "One"));
  ASSERT_EQ(content->tabHosts().size(), 1u);
  TabWebViewHost& host = *content->tabHosts()[0];
  EXPECT_FALSE(host.showsStoppedMessage());

  kill();
  ASSERT_TRUE(runMainLoopUntil([&] { return host.showsStoppedMessage(); }));
  EXPECT_EQ(log.countContaining("again within a minute"), 1u);
  EXPECT_FALSE(WebKitView::widget(*one).get_visible()) << "no stale frame";
  EXPECT_TRUE(host.reloadButton().is_drawable());
  EXPECT_TRUE(test::saveScreenshot(*window, test::artifactsDir("views") / "web-process-ended.png"));
  // Not reloaded in a loop: no process comes back by itself.
  drainMainLoop();
  EXPECT_TRUE(webProcesses().empty());

  host.reloadButton().activate();
  ASSERT_TRUE(runMainLoopUntil([&] { return !host.showsStoppedMessage(); }));
  ASSERT_TRUE(runMainLoopUntil([&] { return number(*one, "window.counter") == 0; }, kNewProcess));
  EXPECT_TRUE(WebKitView::widget(*one).get_visible());
  EXPECT_EQ(number(*one, "bump();"), 1);
}

// A tab dropped on the lower half of the last row goes into the last place, dropped past the
// last row (on the New Tab row) too; on the upper half of a row it goes before it. The drops
// are handed to the rows' and the bar's own drop targets at those points, as GTK hands a
// drag's drop.
TEST_F(ContentViewGuiTest, ATabDroppedOnTheLastRowsLowerHalfOrPastItLandsLast) {
  const std::string third =
      controller->openNewTab(page("label=Three"), std::string("Three"), std::nullopt);
  WorkspaceSidebar* bar = content->sidebar();
  ASSERT_TRUE(bar);
  ASSERT_TRUE(runMainLoopUntil([&] {
    return bar->rowOrder().size() == 3 && bar->row(third)->get_height() > 0 &&
           bar->newTabRow().get_height() > 0;
  }));
  // The innermost drop target at the widget's point (x, y), as GTK picks it, and the drop.
  auto dropAt = [&](const std::string& tabId, Gtk::Widget& onto, double across, double along) {
    const double x = onto.get_width() * across;
    const double y = onto.get_height() * along;
    for (Gtk::Widget* w = &onto; w; w = w->get_parent()) {
      GListModel* controllers = gtk_widget_observe_controllers(w->gobj());
      GtkDropTarget* target = nullptr;
      for (guint i = 0; i < g_list_model_get_n_items(controllers) && !target; ++i) {
        GObject* c = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_DROP_TARGET(c)) target = GTK_DROP_TARGET(c);
        g_object_unref(c);
      }
      g_object_unref(controllers);
      if (!target) continue;
      graphene_point_t from{static_cast<float>(x), static_cast<float>(y)}, to{};
      ASSERT_TRUE(gtk_widget_compute_point(onto.gobj(), w->gobj(), &from, &to));
      GValue value = G_VALUE_INIT;
      g_value_init(&value, G_TYPE_STRING);
      g_value_set_string(&value, tabId.c_str());
      gboolean taken = FALSE;
      g_signal_emit_by_name(target, "drop", &value, static_cast<double>(to.x),
                            static_cast<double>(to.y), &taken);
      g_value_unset(&value);
      EXPECT_TRUE(taken);
      return;
    }
    ADD_FAILURE() << "no drop target there";
  };

  dropAt("tab_one", *bar->row(third), 0.5, 0.75);
  EXPECT_TRUE(runMainLoopUntil([&] {
    return bar->rowOrder() == std::vector<std::string>{"tab_two", third, "tab_one"};
  })) << "on the last row's lower half";

  dropAt("tab_two", bar->newTabRow(), 0.5, 0.5);
  EXPECT_TRUE(runMainLoopUntil([&] {
    return bar->rowOrder() == std::vector<std::string>{third, "tab_one", "tab_two"};
  })) << "past the last row";

  dropAt("tab_two", *bar->row(third), 0.5, 0.25);
  EXPECT_TRUE(runMainLoopUntil([&] {
    return bar->rowOrder() == std::vector<std::string>{"tab_two", third, "tab_one"};
  })) << "on the first row's upper half";

  // The top bar's pills: the right half of the last one.
  settings->tabBarStyle = Style::topBar;
  ASSERT_TRUE(runMainLoopUntil([&] {
    return content->topBar() && content->topBar()->item("tab_one") &&
           content->topBar()->item("tab_one")->get_width() > 0;
  }));
  WorkspaceTopBar* top = content->topBar();
  ASSERT_TRUE(runMainLoopUntil([&] { return top->itemOrder().size() == 3; }));
  dropAt("tab_two", *top->item("tab_one"), 0.75, 0.5);
  EXPECT_TRUE(runMainLoopUntil([&] {
    return top->itemOrder() == std::vector<std::string>{third, "tab_one", "tab_two"};
  })) << "on the last pill's right half";
}

// A tab opened while its server is away shows why, with a Reload button, in place of the
// engine's bare text; one line is logged. When the network monitor reports the network back
// (here its signal, as NetworkManager's change would raise it) the page loads by itself.
TEST_F(ContentViewGuiTest, APageThatCannotBeReachedSaysWhyAndLoadsAgainWithTheNetwork) {
  httplib::Server away;
  away.Get("/back.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!doctype html><title>Back</title><p>back", "text/html");
  });
  // A port nobody listens on yet: connections are refused, as by a stopped service.
  const int port = freePort();
  ASSERT_GT(port, 0);
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/back.html";

  LogCapture log;
  const std::string id = controller->openNewTab(*URL::parse(address), std::nullopt, std::nullopt);
  EXPECT_EQ(hostKeysWhenSettled({id}), std::vector<std::string>{id});
  TabWebViewHost& host = *content->tabHosts()[0];
  auto view = viewOf(id);
  ASSERT_TRUE(runMainLoopUntil([&] { return host.showsLoadFailure(); }));
  EXPECT_FALSE(host.showsStoppedMessage());
  EXPECT_EQ(host.messageTitle().get_text(), "This page could not be loaded");
  const std::string why = host.messageText().get_text();
  EXPECT_NE(why.find("Nimbaro could not reach 127.0.0.1: "), std::string::npos) << why;
  EXPECT_FALSE(WebKitView::widget(*view).get_visible()) << "no engine page under it";
  EXPECT_TRUE(host.reloadButton().is_drawable());
  EXPECT_EQ(host.reloadButton().get_label(), "Reload");
  EXPECT_EQ(log.countContaining("could not be loaded"), 1u);
  EXPECT_TRUE(test::saveScreenshot(*window, test::artifactsDir("views") / "page-unreachable.png"));

  // Reload while still away: the same message again, one more line.
  host.reloadButton().activate();
  ASSERT_TRUE(runMainLoopUntil([&] { return log.countContaining("could not be loaded") == 2; }));
  ASSERT_TRUE(runMainLoopUntil([&] { return host.showsLoadFailure(); }));

  std::thread serving([&] { away.listen("127.0.0.1", port); });
  ASSERT_TRUE(runMainLoopUntil([&] { return away.is_running(); }));
  g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE);
  EXPECT_TRUE(waitForPage(*view, "Back"));
  EXPECT_FALSE(host.showsLoadFailure());
  EXPECT_TRUE(WebKitView::widget(*view).get_visible());
  EXPECT_EQ(log.countContaining("could not be loaded"), 2u);
  away.stop();
  serving.join();
}

// A page whose server's certificate nobody vouches for (a self-signed one here, served by
// openssl's own test server): the tab says the page is not secure, with a Reload button, and
// a change of the network does not load it again.
TEST_F(ContentViewGuiTest, APageWithAnUntrustedCertificateSaysItIsNotSecure) {
  test::TempDir folder("nb-tls");
  const std::string key = (folder.path() / "key.pem").string();
  const std::string certificate = (folder.path() / "certificate.pem").string();
  ASSERT_EQ(std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
                         " -keyout '" +
                         key + "' -out '" + certificate + "' >/dev/null 2>&1")
                            .c_str()),
            0);
  const int port = freePort();
  ASSERT_GT(port, 0);
  test::ChildProcess server(
      "/usr/bin/openssl", {.arguments = {"s_server", "-quiet", "-www", "-accept",
                                         std::to_string(port), "-cert", certificate, "-key", key}});
  ASSERT_TRUE(runMainLoopUntil([&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return up;
  })) << server.standardError();

  LogCapture log;
  const std::string address = "https://127.0.0.1:" + std::to_string(port) + "/";
  const std::string id = controller->openNewTab(*URL::parse(address), std::nullopt, std::nullopt);
  EXPECT_EQ(hostKeysWhenSettled({id}), std::vector<std::string>{id});
  TabWebViewHost& host = *content->tabHosts()[0];
  auto view = viewOf(id);
  ASSERT_TRUE(runMainLoopUntil([&] { return host.showsLoadFailure(); }));
  EXPECT_EQ(host.messageTitle().get_text(), "This page is not secure");
  const std::string why = host.messageText().get_text();
  EXPECT_NE(why.find("its certificate is not trusted"), std::string::npos) << why;
  EXPECT_FALSE(WebKitView::widget(*view).get_visible());
  EXPECT_EQ(log.countContaining("could not be loaded"), 1u);
  EXPECT_TRUE(test::saveScreenshot(*window, test::artifactsDir("views") / "page-not-secure.png"));

  g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE);
  drainMainLoop();
  EXPECT_TRUE(host.showsLoadFailure()) << "a network change mends no certificate";
  EXPECT_EQ(log.countContaining("could not be loaded"), 1u);
  server.terminate();
}

// A tab in the background whose process ends (here ended through the engine, the second way
// a process goes) reloads when it is shown, not before.
TEST_F(ContentViewGuiTest, ABackgroundTabThatLostItsProcessReloadsWhenShown) {
  content->sidebar()->row("tab_two")->clicked(1);
  auto two = viewOf("tab_two");
  ASSERT_TRUE(waitForPage(*two, "Two"));
  EXPECT_EQ(number(*two, "bump();"), 1);
  content->sidebar()->row("tab_one")->clicked(1);
  EXPECT_EQ(hostKeysWhenSettled({"tab_one"}), std::vector<std::string>{"tab_one"});

  LogCapture log;
  auto recovery = WebViewContainer::processRecovery(*two);
  ASSERT_TRUE(recovery);
  webkit_web_view_terminate_web_process(dynamic_cast<WebKitView&>(*two).engineView());
  ASSERT_TRUE(runMainLoopUntil(
      [&] { return recovery->state.get() == WebProcessRecovery::State::reloadWhenShown; }));
  EXPECT_EQ(recovery->lastTermination(), WebProcessTermination::terminatedByClient);
  EXPECT_EQ(log.countContaining("reloads when its tab is shown"), 1u);
  drainMainLoop();
  EXPECT_FALSE(two->isLoading());

  content->sidebar()->row("tab_two")->clicked(1);
  EXPECT_EQ(hostKeysWhenSettled({"tab_two"}), std::vector<std::string>{"tab_two"});
  ASSERT_TRUE(runMainLoopUntil([&] { return number(*two, "window.counter") == 0; }, kNewProcess));
  EXPECT_EQ(recovery->state.get(), WebProcessRecovery::State::running);
  EXPECT_FALSE(content->tabHosts()[0]->showsStoppedMessage());
}

// The height a label asks for, as GTK lays it out now.
int heightOf(const Gtk::Widget& label) {
  int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
  label.measure(Gtk::Orientation::VERTICAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
  return natural;
}

// The desktop's text scale (GNOME's Text Scaling Factor, XSETTINGS' Xft/DPI: what GTK reads as
// its text resolution) sizes the shell's own text: a tab's title in either bar and a sheet's
// title grow by about half at 1.5 times the resolution.
TEST_F(ContentViewGuiTest, TextFollowsTheDesktopsTextScale) {
  settings->tabBarStyle = Style::both;
  ASSERT_TRUE(runMainLoopUntil([&] { return content->topBar() && content->sidebar(); }));
  controller->renamingTabId = std::string("tab_one");
  ASSERT_TRUE(runMainLoopUntil([&] { return content->sheet() != nullptr; }));
  const std::vector<std::pair<const char*, std::function<const Gtk::Widget&()>>> labels = {
      {"sidebar row",
       [&]() -> const Gtk::Widget& { return content->sidebar()->row("tab_one")->titleLabel(); }},
      {"top bar pill",
       [&]() -> const Gtk::Widget& { return content->topBar()->item("tab_one")->titleLabel(); }},
      {"sheet title", [&]() -> const Gtk::Widget& { return content->sheet()->titleLabel(); }},
  };
  auto gtkSettings = Gtk::Settings::get_default();
  const int dpi = gtkSettings->property_gtk_xft_dpi().get_value();
  const auto heightsAt = [&](int resolution) {
    gtkSettings->property_gtk_xft_dpi().set_value(resolution * 1024);
    drainMainLoop();
    std::vector<int> heights;
    for (const auto& [name, label] : labels) heights.push_back(heightOf(label()));
    return heights;
  };
  const std::vector<int> normal = heightsAt(96);
  const std::vector<int> large = heightsAt(144);
  gtkSettings->property_gtk_xft_dpi().set_value(dpi);
  drainMainLoop();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    SCOPED_TRACE(labels[i].first);
    ASSERT_GT(normal[i], 0);
    EXPECT_GE(large[i], normal[i] * 1.3)
        << normal[i] << " px at 96 dpi, " << large[i] << " px at 144 dpi";
  }
}

// Ten tabs do not fit the top bar of a window 1280 wide: arrows at both ends of the strip show
// that some are hidden (the one at the start disabled), and clicking them brings every tab and
// the "+" button into view; a tab the keyboard reaches comes into view by itself. In both
// styles that show the top bar.
TEST_F(ContentViewGuiTest, EveryTabOfAFullTopBarCanBeReached) {
  for (int i = 3; i <= 10; ++i) {
    (void)controller->openNewTab(page("label=Tab" + std::to_string(i)),
                                 "A long tab title number " + std::to_string(i), std::nullopt);
  }
  ASSERT_EQ(controller->activeWorkspace().tabs.size(), 10u);
  for (const Style style : {Style::topBar, Style::both}) {
    SCOPED_TRACE(style == Style::topBar ? "top bar" : "both bars");
    settings->tabBarStyle = style;
    ASSERT_TRUE(runMainLoopUntil([&] {
      return content->topBar() && (style == Style::both) == (content->sidebar() != nullptr);
    }));
    WorkspaceTopBar& bar = *content->topBar();
    Gtk::ScrolledWindow& strip = bar.strip();
    auto adjustment = strip.get_hadjustment();
    adjustment->set_value(0);
    // Wholly inside the strip's visible part.
    const auto shown = [&](Gtk::Widget& widget) {
      graphene_rect_t bounds;
      if (!gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(strip.gobj()), &bounds)) {
        return false;
      }
      return bounds.origin.x >= -0.5 &&
             bounds.origin.x + bounds.size.width <= strip.get_width() + 0.5;
    };
    ASSERT_TRUE(runMainLoopUntil([&] {
      return bar.scrollForwardButton().get_visible() && !bar.scrollBackButton().get_sensitive();
    })) << "the strip shows that tabs are hidden";
    EXPECT_TRUE(bar.scrollBackButton().get_visible());
    EXPECT_FALSE(bar.scrollBackButton().get_sensitive()) << "nothing is hidden at the start";
    EXPECT_TRUE(bar.scrollForwardButton().get_sensitive());
    EXPECT_TRUE(runMainLoopUntil([&] { return !shown(bar.newTabButton()); }));
    EXPECT_TRUE(test::saveScreenshot(
        content->widget(),
        test::artifactsDir("views") /
            (style == Style::topBar ? "ten-tabs-top-bar.png" : "ten-tabs-both-bars.png")));

    std::vector<Gtk::Widget*> wanted;
    for (const std::string& id : bar.itemOrder()) wanted.push_back(bar.item(id));
    wanted.push_back(&bar.newTabButton());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      SCOPED_TRACE(i);
      for (int clicks = 0; clicks < 20 && !shown(*wanted[i]); ++clicks) {
        const auto at = test::screenMiddle(bar.scrollForwardButton());
        ASSERT_TRUE(at);
        test::clickAt(*at);
        drainMainLoop();
      }
      EXPECT_TRUE(runMainLoopUntil([&] { return shown(*wanted[i]); })) << "reached by the arrow";
    }
    EXPECT_FALSE(bar.scrollForwardButton().get_sensitive()) << "nothing is hidden at the end";
    EXPECT_TRUE(bar.scrollBackButton().get_sensitive());

    // Back at the start, the keyboard on the last tab brings it into view.
    wanted[0]->grab_focus();
    adjustment->set_value(0);
    ASSERT_TRUE(runMainLoopUntil([&] { return shown(*wanted[0]) && !shown(*wanted[9]); }));
    wanted[9]->grab_focus();
    EXPECT_TRUE(runMainLoopUntil([&] { return shown(*wanted[9]); })) << "reached by the focus";
  }
}

}  // namespace
}  // namespace nb
