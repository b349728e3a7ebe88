// What both tab bars decide and do: workspace menu, tab context menu, hover rule, activation,
// moving by one place, New Tab and the sidebar toggle.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/web/NewTabControl.hpp"
#include "Nimbaro/web/TabBarModel.hpp"
#include "Nimbaro/web/TabIcon.hpp"
#include "unit/views/ViewsFixture.hpp"

namespace nb {
namespace {

using Bar = TabBarModel::Bar;
using MenuItem = TabBarModel::MenuItem;
using Style = SettingsStore::TabBarStyle;
using test::idsOf;
using test::makeTab;
using test::makeWorkspace;

// A menu as text: titles, "---" for dividers, "(off)" for disabled, "✓" for checked and "!" for
// destructive items, so a whole menu compares in one assertion.
std::vector<std::string> describe(const std::vector<MenuItem>& items) {
  std::vector<std::string> lines;
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::Kind::divider) {
      lines.push_back("---");
      continue;
    }
    // Markers go on in a fixed order, so an item that is both checked and disabled reads "Title ✓
    // (off)", and one that is disabled and destructive reads "Title (off) !".
    std::string line = item.title;
    if (item.checked) line += " ✓";
    if (!item.enabled) line += " (off)";
    if (item.destructive) line += " !";
    lines.push_back(line);
  }
  return lines;
}

// Returns the first button whose title matches exactly. Dividers are skipped. A missing item
// throws std::out_of_range, so the test fails at that point instead of reading a bad reference.
const MenuItem& itemTitled(const std::vector<MenuItem>& items, const std::string& title) {
  for (const MenuItem& item : items) {
    if (item.kind == MenuItem::Kind::button && item.title == title) return item;
  }
  throw std::out_of_range("no item " + title);
}

class TabBarModelTest : public test::ViewsTest {
 protected:
  // A new model is built on every call, so each menu below is built after the previous action has
  // already changed the controller or the settings.
  TabBarModel model() { return TabBarModel(*controller, *settings, webState); }
};

// MARK: - Workspace menu

TEST_F(TabBarModelTest, TheBuiltInWorkspaceOffersNoDelete) {
  // With the workspace named "Nimbaro" active, both names are listed and only that one is checked.
  // No Delete item sits between Rename and the last divider. The sidebar bar ends with "Close
  // Sidebar".
  startWithTwoWorkspaces("wks_default");
  EXPECT_EQ(describe(model().workspaceMenu(Bar::sidebar)),
            (std::vector<std::string>{"Nimbaro ✓", "Research", "---", "Save Current as Workspace…",
                                      "Rename Current Workspace…", "---", "Close Sidebar"}));
}

TEST_F(TabBarModelTest, AnyOtherWorkspaceOffersDeleteWithItsQuotedName) {
  // Here the active workspace is the second one. Its Delete item quotes the name and is marked
  // destructive. Because the bar is the top bar, the last item reads "Show Sidebar".
  startWithTwoWorkspaces("wks_research");
  EXPECT_EQ(describe(model().workspaceMenu(Bar::topBar)),
            (std::vector<std::string>{"Nimbaro", "Research ✓", "---", "Save Current as Workspace…",
                                      "Rename Current Workspace…", "Delete \"Research\" !", "---",
                                      "Show Sidebar"}));
}

TEST_F(TabBarModelTest, NoWorkspaceIsCheckedWhenTheActiveIdNamesNone) {
  startWithTwoWorkspaces();
  // The active id is copied, pointed at an id no workspace has, and written back to the
  // controller. This checks that no item, divider or button, is checked.
  WorkspaceStore::Payload dangling = current();
  dangling.activeWorkspaceId = "wks_gone";
  controller->payload = dangling;
  for (const MenuItem& item : model().workspaceMenu(Bar::sidebar)) EXPECT_FALSE(item.checked);
}

TEST_F(TabBarModelTest, WorkspaceMenuActionsReachTheController) {
  startWithTwoWorkspaces("wks_research");
  // "tab_X" is in no workspace. It only has to be a non-empty split for the switch below to clear.
  controller->splitTabId = "tab_X";

  // Choosing the checked workspace still switches (and so closes the split).
  itemTitled(model().workspaceMenu(Bar::sidebar), "Research").action();
  EXPECT_FALSE(controller->splitTabId.get());

  itemTitled(model().workspaceMenu(Bar::sidebar), "Save Current as Workspace…").action();
  EXPECT_TRUE(controller->saveSheetVisible.get());
  itemTitled(model().workspaceMenu(Bar::sidebar), "Rename Current Workspace…").action();
  EXPECT_EQ(controller->renamingWorkspaceId.get(), std::optional<std::string>("wks_research"));

  // Delete goes at once, without asking.
  itemTitled(model().workspaceMenu(Bar::sidebar), "Delete \"Research\"").action();
  // Deleting the active workspace leaves one workspace, and the remaining one becomes active.
  ASSERT_EQ(current().workspaces.size(), 1u);
  EXPECT_EQ(current().activeWorkspaceId, "wks_default");
}

TEST_F(TabBarModelTest, TheLastItemSetsTheTabBarStyle) {
  startWithTwoWorkspaces();
  struct Case {
    Bar bar;
    const char* title;
    Style from;
    Style to;
  };
  // Closing from either sidebar or both lands on topBar. Showing from topBar lands on both, never
  // on sidebar alone.
  const Case cases[] = {
      {Bar::sidebar, "Close Sidebar", Style::sidebar, Style::topBar},
      {Bar::sidebar, "Close Sidebar", Style::both, Style::topBar},
      {Bar::topBar, "Show Sidebar", Style::topBar, Style::both},
  };
  for (const Case& c : cases) {
    settings->tabBarStyle = c.from;
    itemTitled(model().workspaceMenu(c.bar), c.title).action();
    EXPECT_EQ(settings->tabBarStyle.get(), c.to) << c.title;
    // Written through to the suite at once.
    SettingsStore reread(settings->defaults);
    EXPECT_EQ(reread.tabBarStyle.get(), c.to);
  }
}

// MARK: - Tab context menu

TEST_F(TabBarModelTest, ContextMenusDisableMovesAtTheEndsAndOfferTheSplitItem) {
  // The fixture makes B the active tab. So A, at index 0, has "Move Up" off, and C, at index 2,
  // has "Move Right" off.
  startWithTwoWorkspaces();  // A, B, C with B active
  struct Case {
    const char* tab;
    std::optional<std::string> split;
    Bar bar;
    std::vector<std::string> menu;
  };
  const std::vector<Case> cases = {
      {"tab_A",
       std::nullopt,
       Bar::sidebar,
       {"Rename Tab…", "---", "Move Up (off)", "Move Down", "---", "Open in Split View", "---",
        "Close Tab", "Save Current as Workspace…"}},
      // The active tab has no split item, yet the divider before "Close Tab" stays.
      {"tab_B",
       std::nullopt,
       Bar::sidebar,
       {"Rename Tab…", "---", "Move Up", "Move Down", "---", "---", "Close Tab",
        "Save Current as Workspace…"}},
      {"tab_C",
       "tab_C",
       Bar::topBar,
       {"Rename Tab…", "---", "Move Left", "Move Right (off)", "---", "Close Split View", "---",
        "Close Tab", "Save Current as Workspace…"}},
      // A split showing another tab still lets this one open in the split.
      {"tab_A",
       "tab_C",
       Bar::topBar,
       {"Rename Tab…", "---", "Move Left (off)", "Move Right", "---", "Open in Split View", "---",
        "Close Tab", "Save Current as Workspace…"}},
      // The active tab that is also the split tab offers to close the split.
      {"tab_B",
       "tab_B",
       Bar::sidebar,
       {"Rename Tab…", "---", "Move Up", "Move Down", "---", "Close Split View", "---", "Close Tab",
        "Save Current as Workspace…"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    // The split is set before each menu is built, because the split item depends on it.
    controller->splitTabId = c.split;
    EXPECT_EQ(describe(model().tabContextMenu(c.bar, c.tab)), c.menu);
  }
}

TEST_F(TabBarModelTest, AOneTabWorkspaceCannotMoveItsTabEitherWay) {
  startWithTwoWorkspaces("wks_research");
  // Index 0 is "Rename Tab…" and index 1 is a divider, so indices 2 and 3 are the move items. On
  // the top bar they read Left and Right.
  const auto menu = describe(model().tabContextMenu(Bar::topBar, "tab_R"));
  EXPECT_EQ(menu[2], "Move Left (off)");
  EXPECT_EQ(menu[3], "Move Right (off)");
}

TEST_F(TabBarModelTest, AbsentActiveTabIdCountsAsNoActiveTab) {
  WorkspaceStore::Payload payload;
  payload.activeWorkspaceId = "wks_default";
  payload.workspaces = {
      makeWorkspace("wks_default", "Nimbaro", {makeTab("tab_A"), makeTab("tab_B")}, std::nullopt)};
  // This payload is built by hand because the shared fixture always gives each workspace an active
  // tab.
  start(payload);
  // The controller repairs the selection at start; take it away again.
  WorkspaceStore::Payload unselected = current();
  unselected.workspaces[0].activeTabId = std::nullopt;
  controller->payload = unselected;

  EXPECT_FALSE(TabBarModel::isActive(current().workspaces[0], "tab_A"));
  // itemTitled throws when the item is absent, so this line checks that the inactive tab is
  // offered the split.
  EXPECT_EQ(itemTitled(model().tabContextMenu(Bar::sidebar, "tab_A"), "Open in Split View").title,
            "Open in Split View");
}

TEST_F(TabBarModelTest, ContextMenuActionsReachTheController) {
  startWithTwoWorkspaces();
  auto menuOf = [&](const std::string& tab) { return model().tabContextMenu(Bar::sidebar, tab); };

  itemTitled(menuOf("tab_C"), "Rename Tab…").action();
  EXPECT_EQ(controller->renamingTabId.get(), std::optional<std::string>("tab_C"));

  // Moving A down swaps it with B. Moving it up then restores the original order, which the later
  // steps rely on.
  itemTitled(menuOf("tab_A"), "Move Down").action();
  EXPECT_EQ(idsOf(workspaceNamed("wks_default")),
            (std::vector<std::string>{"tab_B", "tab_A", "tab_C"}));
  itemTitled(menuOf("tab_A"), "Move Up").action();
  EXPECT_EQ(idsOf(workspaceNamed("wks_default")),
            (std::vector<std::string>{"tab_A", "tab_B", "tab_C"}));

  itemTitled(menuOf("tab_C"), "Open in Split View").action();
  EXPECT_EQ(controller->splitTabId.get(), std::optional<std::string>("tab_C"));
  // The same tab's menu now offers the opposite split item, and choosing it clears the split.
  itemTitled(menuOf("tab_C"), "Close Split View").action();
  EXPECT_FALSE(controller->splitTabId.get());

  itemTitled(menuOf("tab_C"), "Close Tab").action();
  EXPECT_EQ(idsOf(workspaceNamed("wks_default")), (std::vector<std::string>{"tab_A", "tab_B"}));

  itemTitled(menuOf("tab_A"), "Save Current as Workspace…").action();
  EXPECT_TRUE(controller->saveSheetVisible.get());
}

// MARK: - Flags and hover

TEST(TabBarFlags, HoverClearsOnlyForTheRowItStillNames) {
  struct Case {
    std::optional<std::string> hovered;
    const char* leaving;
    std::optional<std::string> after;
  };
  const Case cases[] = {
      {"tab_A", "tab_A", std::nullopt},
      // B's enter came before A's leave: B stays highlighted.
      {"tab_B", "tab_A", "tab_B"},
      {std::nullopt, "tab_A", std::nullopt},
  };
  for (const Case& c : cases) {
    // Only a leave from the highlighted row clears it. Any other leave returns the hover value
    // unchanged, and that includes nullopt.
    EXPECT_EQ(TabBarModel::hoveredAfterLeaving(c.hovered, c.leaving), c.after);
  }
}

TEST(TabBarFlags, SidebarToggleFollowsTheStyle) {
  struct Case {
    Style style;
    Style toggled;
    const char* symbol;
    const char* help;
    bool picker;
  };
  // Of these three styles, only topBar shows the workspace picker. The sidebar-only style gets the
  // same symbol and help as topBar, yet it toggles to topBar, not to both.
  const Case cases[] = {
      {Style::topBar, Style::both, "sidebar.leading", "Show Sidebar (Ctrl+Backslash)", true},
      {Style::both, Style::topBar, "sidebar.left", "Hide Sidebar (Ctrl+Backslash)", false},
      {Style::sidebar, Style::topBar, "sidebar.leading", "Show Sidebar (Ctrl+Backslash)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.style.rawValue()));
    EXPECT_EQ(TabBarModel::toggledSidebarStyle(c.style), c.toggled);
    EXPECT_EQ(TabBarModel::sidebarToggleSymbol(c.style), c.symbol);
    EXPECT_EQ(TabBarModel::sidebarToggleHelp(c.style), c.help);
    EXPECT_EQ(TabBarModel::showsWorkspacePicker(c.style), c.picker);
  }
}

// MARK: - Actions

TEST_F(TabBarModelTest, ActivatingATabSelectsItAndMakesItsViewCurrent) {
  startWithTwoWorkspaces();
  // A split on A is set to show that activating another tab leaves the split alone.
  controller->splitTabId = "tab_A";
  const std::size_t savesBefore = saves.size();

  model().activateTab(tabNamed("tab_C"));
  EXPECT_EQ(workspaceNamed("wks_default").activeTabId, std::optional<std::string>("tab_C"));
  EXPECT_EQ(webState.webView(), controller->webView(tabNamed("tab_C")));
  EXPECT_EQ(controller->splitTabId.get(), std::optional<std::string>("tab_A"));
  // Activating a tab costs exactly one save.
  EXPECT_EQ(saves.size(), savesBefore + 1);

  // The active tab again: stamped, saved and assigned once more.
  webState.setWebView(nullptr);
  model().activateTab(tabNamed("tab_C"));
  EXPECT_EQ(saves.size(), savesBefore + 2);
  EXPECT_EQ(webState.webView(), controller->webView(tabNamed("tab_C")));
}

TEST_F(TabBarModelTest, ActivatingATabOfAnotherWorkspaceKeepsTheActiveTabCurrent) {
  startWithTwoWorkspaces();
  // "tab_R" is in the inactive workspace, so neither the active tab of the shown workspace nor the
  // current view changes.
  model().activateTab(tabNamed("tab_R"));
  EXPECT_EQ(workspaceNamed("wks_default").activeTabId, std::optional<std::string>("tab_B"));
  EXPECT_EQ(webState.webView(), controller->webView(tabNamed("tab_B")));
}

// Ctrl+Page Up/Down: the tab before or after the active one, round past either end; from the
// first tab when none is active.
TEST(TabBarKeys, TheNeighbourTabWrapsAroundTheEnds) {
  const auto workspace = [](std::optional<std::string> active) {
    return makeWorkspace("wks_default", "Nimbaro",
                         {makeTab("tab_A"), makeTab("tab_B"), makeTab("tab_C")}, active);
  };
  struct Case {
    std::optional<std::string> active;
    int offset;
    std::string expected;
  };
  // Worked through: C at index 2 with +1 wraps to index 0, which is A. A with -1 wraps to index 2,
  // which is C. With no active tab the count starts at A, so +1 gives B. The unknown id "tab_gone"
  // is treated the same way, so -1 from index 0 gives C.
  const Case cases[] = {
      {"tab_B", +1, "tab_C"}, {"tab_B", -1, "tab_A"},      {"tab_C", +1, "tab_A"},
      {"tab_A", -1, "tab_C"}, {std::nullopt, +1, "tab_B"}, {"tab_gone", -1, "tab_C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.active.value_or("none") + " " + std::to_string(c.offset));
    const auto tab = TabBarModel::neighbourTab(workspace(c.active), c.offset);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->id, c.expected);
  }
  // An empty workspace has no neighbour, and a falsy result is returned instead of a tab.
  EXPECT_FALSE(
      TabBarModel::neighbourTab(makeWorkspace("wks_default", "Nimbaro", {}, std::nullopt), +1));
  EXPECT_EQ(TabBarModel::neighbourTab(workspace("tab_A"), +1)->id, "tab_B");
}

TEST_F(TabBarModelTest, TheTabKeysActivateAndMoveThroughTheController) {
  startWithTwoWorkspaces();
  // B is active, so +1 activates C. The next +1 wraps to A, which the move steps below start from.
  model().activateNeighbourTab(+1);
  EXPECT_EQ(workspaceNamed("wks_default").activeTabId, std::optional<std::string>("tab_C"));
  EXPECT_EQ(webState.webView(), controller->webView(tabNamed("tab_C")));
  model().activateNeighbourTab(+1);
  EXPECT_EQ(workspaceNamed("wks_default").activeTabId, std::optional<std::string>("tab_A"));

  // A moves from index 0 to index 1. The first -1 brings it back, and the second has no place to
  // go.
  model().moveActiveTab(+1);
  EXPECT_EQ(idsOf(workspaceNamed("wks_default")),
            (std::vector<std::string>{"tab_B", "tab_A", "tab_C"}));
  model().moveActiveTab(-1);
  model().moveActiveTab(-1);
  EXPECT_EQ(idsOf(workspaceNamed("wks_default")),
            (std::vector<std::string>{"tab_A", "tab_B", "tab_C"}))
      << "the first tab stays first";
}

TEST_F(TabBarModelTest, NewTabTwiceGivesTwoDashboardTabs) {
  startWithTwoWorkspaces();
  model().newTab();
  model().newTab();
  const auto& tabs = workspaceNamed("wks_default").tabs;
  ASSERT_EQ(tabs.size(), 5u);
  // New tabs are appended after the three fixture tabs, so they sit at indices 3 and 4. The later
  // one ends up active.
  const auto& first = tabs[3];
  const auto& second = tabs[4];
  EXPECT_NE(first.id, second.id);
  // Each new tab opens the default URL as a "Dashboard" with no ticker, which gives it the grid
  // symbol.
  for (const auto* tab : {&first, &second}) {
    EXPECT_EQ(tab->title, "Dashboard");
    EXPECT_EQ(tab->url, WorkspaceStore::defaultURL());
    EXPECT_FALSE(tab->ticker);
    EXPECT_EQ(tabIconName(*tab), "square.grid.2x2");
  }
  EXPECT_EQ(workspaceNamed("wks_default").activeTabId, std::optional<std::string>(second.id));
  EXPECT_EQ(webState.webView(), controller->webView(second));
  EXPECT_EQ(NewTabControl::tooltip(), "New Tab (Ctrl+T)");
  EXPECT_EQ(NewTabControl::shortcutText(), "Ctrl+T");
}

TEST_F(TabBarModelTest, ToggleSidebarWritesTheStyleThrough) {
  startWithTwoWorkspaces();
  settings->tabBarStyle = Style::topBar;
  model().toggleSidebar();
  EXPECT_EQ(settings->tabBarStyle.get(), Style::both);
  model().toggleSidebar();
  EXPECT_EQ(settings->tabBarStyle.get(), Style::topBar);
  // A fresh store on the same suite confirms that the last toggle was written through.
  EXPECT_EQ(SettingsStore(settings->defaults).tabBarStyle.get(), Style::topBar);
}

}  // namespace
}  // namespace nb
