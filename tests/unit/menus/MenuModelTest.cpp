// The menu commands as data: titles, dividers, key equivalents, enabled states, check marks and
// help texts for each state of the settings and the owner flag.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "MenusFixture.hpp"

namespace nb::test {
namespace {

using TabBarStyle = SettingsStore::TabBarStyle;

TEST_F(MenusTest, TheFourGroupsArePlacedInFileTabsViewAndHelp) {
  const std::vector<CommandGroup> body = commands.body();
  ASSERT_EQ(body.size(), 4u);
  EXPECT_EQ(body[0].placement, CommandGroup::Placement::replacingNewItem);
  EXPECT_EQ(body[1].placement, CommandGroup::Placement::menu);
  EXPECT_EQ(body[1].title, "Tabs");
  EXPECT_EQ(body[2].placement, CommandGroup::Placement::afterToolbar);
  EXPECT_EQ(body[3].placement, CommandGroup::Placement::replacingHelp);
}

// Only the enabled states follow the switch; the titles stay the same in both states, and "—" is
// how titlesOf writes a divider.
TEST_F(MenusTest, TheWorkspaceItemsOfFileFollowTheWorkspacesSwitch) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on ? "workspaces on" : "workspaces off");
    settings.workspacesEnabled = on;
    const auto items = commands.fileCommands().items;
    EXPECT_EQ(titlesOf(items),
              (std::vector<std::string>{"New Tab", "Close Tab", "Reopen Closed Tab",
                                        "Save Tabs as Workspace…", "—", "New Ticker Window",
                                        "New Watchlist"}));
    // These are the four tab and workspace items, which are enabled exactly when workspaces are
    // on.
    for (const char* title :
         {"New Tab", "Close Tab", "Reopen Closed Tab", "Save Tabs as Workspace…"}) {
      EXPECT_EQ(itemTitled(items, title).enabled, on) << title;
    }
    // New Ticker Window stays enabled with workspaces off, because it then falls back to the
    // page's own window script or to the browser.
    EXPECT_TRUE(itemTitled(items, "New Ticker Window").enabled);
    EXPECT_TRUE(itemTitled(items, "New Watchlist").enabled);
    // Even a disabled button must keep its action. The kind check skips dividers, which carry
    // none.
    for (const CommandItem& item : items) {
      if (item.kind == CommandItem::Kind::button) {
        EXPECT_TRUE(item.action) << item.title;
      }
    }
  }
}

// Holds one state of the View menu and what it should show. sidebarTitle is the expected title of
// the sidebar toggle, and styleTitles are the expected submenu titles with the check mark on the
// current style.
struct ViewCase {
  const char* name;
  bool workspaces;
  TabBarStyle::Case style;
  const char* sidebarTitle;
  std::vector<std::string> styleTitles;
};

// Lets gtest print a case by its name in failure messages instead of dumping the struct's bytes.
void PrintTo(const ViewCase& c, std::ostream* os) {
  *os << c.name;
}

class ViewMenuTest : public MenusTest, public testing::WithParamInterface<ViewCase> {};

// With the style test's cases, the check mark follows the chosen style even while workspaces are
// off. Only the enabled states depend on the switch.
TEST_P(ViewMenuTest, TitlesChecksAndEnabledStatesFollowTheSettings) {
  const ViewCase& c = GetParam();
  settings.workspacesEnabled = c.workspaces;
  // The case stores the bare enumerator, so it is wrapped in TabBarStyle before being assigned to
  // the setting.
  settings.tabBarStyle = TabBarStyle(c.style);
  const auto items = commands.viewCommands().items;

  // The check mark is part of the title itself, not a separate state.
  const std::string toggle = c.workspaces ? "Use Workspaces (Beta) ✓" : "Use Workspaces (Beta)";
  // titlesOf writes the submenu as its title followed by " >", so the submenu's own items are
  // checked through items[1] below.
  EXPECT_EQ(titlesOf(items),
            (std::vector<std::string>{toggle, "Tab Bar Style >", c.sidebarTitle, "—",
                                      "Reload Dashboard", "Go Back", "Go Forward"}));
  const CommandItem& toggleItem = itemTitled(items, toggle);
  EXPECT_TRUE(toggleItem.enabled);
  EXPECT_EQ(toggleItem.helpText,
            c.workspaces ? "Disable the multi-tab shell; return to the original single-page view."
                         : "Enable the multi-tab shell with saved workspaces.");
  // The workspaces switch has no key equivalent.
  EXPECT_FALSE(toggleItem.shortcut);

  // Index 1 is the Tab Bar Style submenu, as the title list above establishes.
  const CommandItem& styles = items[1];
  // The submenu and each of its items are enabled only with workspaces on, and none of them
  // declares a key.
  EXPECT_EQ(styles.enabled, c.workspaces);
  EXPECT_EQ(titlesOf(styles.items), c.styleTitles);
  for (const CommandItem& item : styles.items) {
    EXPECT_EQ(item.enabled, c.workspaces) << item.title;
    EXPECT_FALSE(item.shortcut) << item.title;
  }

  // The title reads "Hide Sidebar" for sidebar and both, which already show a sidebar, and "Show
  // Sidebar" for topBar.
  const CommandItem& sidebar = itemTitled(items, c.sidebarTitle);
  EXPECT_EQ(sidebar.enabled, c.workspaces);
  // Reload and history navigation are enabled in every state. Whether they act depends on the view
  // at run time, as the actions tests show.
  for (const char* title : {"Reload Dashboard", "Go Back", "Go Forward"}) {
    EXPECT_TRUE(itemTitled(items, title).enabled) << title;
  }
  EXPECT_EQ(itemTitled(items, "Reload Dashboard").helpText, "Reload dashboard contents");
  EXPECT_EQ(itemTitled(items, "Go Back").helpText, "Go back");
  EXPECT_EQ(itemTitled(items, "Go Forward").helpText, "Go forward");
}

// The last argument names each instance after the case's name field, so the tests show up as
// States/ViewMenuTest.…/OnSidebar and so on.
INSTANTIATE_TEST_SUITE_P(States, ViewMenuTest,
                         testing::Values(ViewCase{"OnSidebar",
                                                  true,
                                                  TabBarStyle::sidebar,
                                                  "Hide Sidebar",
                                                  {"Sidebar ✓", "Top Bar", "Sidebar + Top Bar"}},
                                         ViewCase{"OnTopBar",
                                                  true,
                                                  TabBarStyle::topBar,
                                                  "Show Sidebar",
                                                  {"Sidebar", "Top Bar ✓", "Sidebar + Top Bar"}},
                                         ViewCase{"OnBoth",
                                                  true,
                                                  TabBarStyle::both,
                                                  "Hide Sidebar",
                                                  {"Sidebar", "Top Bar", "Sidebar + Top Bar ✓"}},
                                         ViewCase{"OffTopBar",
                                                  false,
                                                  TabBarStyle::topBar,
                                                  "Show Sidebar",
                                                  {"Sidebar", "Top Bar ✓", "Sidebar + Top Bar"}},
                                         ViewCase{"OffBoth",
                                                  false,
                                                  TabBarStyle::both,
                                                  "Hide Sidebar",
                                                  {"Sidebar", "Top Bar", "Sidebar + Top Bar ✓"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenusTest, TabsHoldsTradingOnlyWhileTheOwnerFlagIsSet) {
  const std::vector<std::string> before = {"Market",
                                           "Day Trade",
                                           "Swing Trade",
                                           "Long Term",
                                           "Watchlist",
                                           "Portfolio",
                                           "NB Intelligence",
                                           "Backtest",
                                           "Screener",
                                           "—",
                                           "Stocks",
                                           "ETFs",
                                           "Sectors",
                                           "Heatmap",
                                           "Paper Trading",
                                           "Pro Charts",
                                           "Universe",
                                           "Options",
                                           "Currencies",
                                           "Economy",
                                           "Private Companies",
                                           "News",
                                           "Briefings",
                                           "—",
                                           "Find Ticker…",
                                           "Open Ticker by Symbol…"};
  // With the owner flag not yet published, Trading is absent.
  EXPECT_EQ(titlesOf(commands.tabsMenu().items), before);

  // tabsMenu is rebuilt on each call, so publishing the flag changes the next result without any
  // extra step.
  gate.publish(true);
  std::vector<std::string> after = before;
  // Index 16 is "Universe" in the list above (Market is 0, the first divider is 9, Pro Charts is
  // 15). Trading therefore lands between Pro Charts and Universe, matching the action-name order
  // in the layout test.
  after.insert(after.begin() + 16, "Trading");
  const auto items = commands.tabsMenu().items;
  EXPECT_EQ(titlesOf(items), after);
  // Trading is the one section without a key equivalent.
  EXPECT_FALSE(itemTitled(items, "Trading").shortcut);
  for (const CommandItem& item : items) {
    if (item.kind == CommandItem::Kind::button) {
      EXPECT_TRUE(item.enabled) << item.title;
    }
  }

  // Clearing the flag removes the item again.
  gate.publish(false);
  EXPECT_EQ(titlesOf(commands.tabsMenu().items), before);
}

// Every button in the Help menu is enabled, regardless of state.
TEST_F(MenusTest, HelpHoldsTheAssistantToggleAndThreePages) {
  const auto items = commands.helpCommands().items;
  EXPECT_EQ(titlesOf(items),
            (std::vector<std::string>{"Ask NB (Shift+Ctrl+Space)", "—", "Documentation & Support",
                                      "Privacy Policy", "Terms of Use"}));
  for (const CommandItem& item : items) {
    if (item.kind == CommandItem::Kind::button) {
      EXPECT_TRUE(item.enabled) << item.title;
    }
  }
}

// Where the desktop gives no system-wide key the item does not promise one: its title drops the
// key, which the menu then shows beside it as the key that works inside Nimbaro's windows.
TEST_F(MenusTest, HelpDoesNotPromiseTheHotkeyWhereTheDesktopGivesNone) {
  // The lambda captures this flag by reference, so flipping it later changes the next helpCommands
  // call without building a new command set.
  bool unavailable = true;
  // This starts from the fixture's environment and replaces only the hotkey check.
  NBKeyboardCommands::Environment e = environment();
  e.hotkeyUnavailable = [&] { return unavailable; };
  NBKeyboardCommands withoutHotkey(gate, settings, e);
  const auto items = withoutHotkey.helpCommands().items;
  ASSERT_FALSE(items.empty());
  // The title drops the parenthesised key, but the shortcut stays on the item. The menu then shows
  // it beside the item as an in-app key.
  EXPECT_EQ(items[0].title, "Ask NB");
  EXPECT_EQ(items[0].shortcut, NBKeyboardCommands::askPanelShortcut()) << "still the key in-app";
  unavailable = false;
  EXPECT_EQ(withoutHotkey.helpCommands().items[0].title, "Ask NB (Shift+Ctrl+Space)");
}

// Every key equivalent the commands declare, as GTK accelerators.
TEST_F(MenusTest, EveryShortcutMapsToItsGtkAccelerator) {
  // The owner flag is published so that Trading is included; it declares no key, so it adds no
  // entry to the map.
  gate.publish(true);
  std::map<std::string, std::string> declared;
  // This walks only the top-level items of each group. File, View and Help have empty group
  // titles, so their keys start with "/", and the submenu's style items, which declare no keys,
  // are not visited.
  for (const CommandGroup& group : commands.body()) {
    for (const CommandItem& item : group.items) {
      // Entries are keyed by group and title, so two items declaring the same key both appear; New
      // Watchlist and Tabs/News both hold Shift+Ctrl+N. Which of a pair actually receives the key
      // is decided in MenuLayout.
      if (item.shortcut) declared[group.title + "/" + item.title] = item.shortcut->gtkAccelerator();
    }
  }
  // The sidebar toggle is listed as "Show Sidebar" because that is its title under the fixture's
  // default settings.
  const std::map<std::string, std::string> expected = {
      {"/New Tab", "<Control>t"},
      {"/Close Tab", "<Control>w"},
      {"/Reopen Closed Tab", "<Shift><Control>t"},
      {"/Save Tabs as Workspace…", "<Shift><Control>s"},
      {"/New Ticker Window", "<Control>n"},
      {"/New Watchlist", "<Shift><Control>n"},
      {"/Show Sidebar", "<Control>backslash"},
      {"/Reload Dashboard", "<Control>r"},
      {"/Go Back", "<Control>bracketleft"},
      {"/Go Forward", "<Control>bracketright"},
      {"/Ask NB (Shift+Ctrl+Space)", "<Shift><Control>space"},
      {"Tabs/Market", "<Control>1"},
      {"Tabs/Day Trade", "<Control>2"},
      {"Tabs/Swing Trade", "<Control>3"},
      {"Tabs/Long Term", "<Control>4"},
      {"Tabs/Watchlist", "<Control>5"},
      {"Tabs/Portfolio", "<Control>6"},
      {"Tabs/NB Intelligence", "<Control>7"},
      {"Tabs/Backtest", "<Control>8"},
      {"Tabs/Screener", "<Control>9"},
      {"Tabs/Stocks", "<Shift><Control>s"},
      {"Tabs/ETFs", "<Shift><Control>e"},
      {"Tabs/Sectors", "<Shift><Control>t"},
      {"Tabs/Heatmap", "<Shift><Control>h"},
      {"Tabs/Paper Trading", "<Shift><Control>p"},
      {"Tabs/Pro Charts", "<Shift><Control>r"},
      {"Tabs/Universe", "<Shift><Control>x"},
      {"Tabs/Options", "<Shift><Control>o"},
      {"Tabs/Currencies", "<Shift><Control>c"},
      {"Tabs/Economy", "<Shift><Control>y"},
      {"Tabs/Private Companies", "<Shift><Control>v"},
      {"Tabs/News", "<Shift><Control>n"},
      {"Tabs/Briefings", "<Shift><Control>b"},
      {"Tabs/Find Ticker…", "<Control>k"},
      {"Tabs/Open Ticker by Symbol…", "<Control>l"},
  };
  // Comparing whole maps means the test also fails if any key is declared that is not listed here.
  EXPECT_EQ(declared, expected);
}

}  // namespace
}  // namespace nb::test
