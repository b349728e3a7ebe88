// The main content view in a real window with real web views on the local service: tabs that
// switch without reloading, closing and reopening, the split view, the sheets, the layouts of
// the tab-bar styles and the single-page mode. Screenshots of each layout land in the build
// folder (gui-artifacts/views/).
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <signal.h>
#include <unistd.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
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
#include "support/LocalService.hpp"
#include "support/Screenshot.hpp"
#include "support/ServiceGuiTest.hpp"
#include "support/TabBarStyleLayouts.hpp"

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

}  // namespace
}  // namespace nb
