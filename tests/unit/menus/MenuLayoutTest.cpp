// Where command groups land in the application's menus, and which item of a pair that declares
// the same key equivalent gets the key.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "MenusFixture.hpp"
#include "Nimbaro/assistant/AskNBSettingsModel.hpp"
#include "Nimbaro/menubar/MenuBarViewModel.hpp"
#include "Nimbaro/shell/NBKeyboardCommands.hpp"
#include "platform/ui/MenuLayout.hpp"
#include "platform/ui/MenuShortcut.hpp"

namespace nb::test {
namespace {

std::vector<std::string> menuTitles(const MenuLayout& layout) {
  std::vector<std::string> out;
  for (const auto& m : layout.menus) out.push_back(m.title);
  return out;
}

// Title → accelerator of every entry that has one.
std::map<std::string, std::string> accelerators(const MenuLayout& layout) {
  std::map<std::string, std::string> out;
  for (const MenuLayout::Entry* e : layout.entries()) {
    if (e->accelerator) out[e->title] = *e->accelerator;
  }
  return out;
}

const MenuLayout::Entry& entryTitled(const MenuLayout& layout, const std::string& title) {
  for (const MenuLayout::Entry* e : layout.entries()) {
    if (e->title == title) return *e;
  }
  throw std::out_of_range("no entry " + title);
}

TEST(MenuShortcutTest, KeysAndModifiersBecomeGtkAcceleratorsAndTheTextsUsersRead) {
  struct Case {
    MenuShortcut shortcut;
    const char* accelerator;
    const char* display;
  };
  const std::vector<Case> cases = {
      {{"t", MenuShortcut::command}, "<Control>t", "Ctrl+T"},
      {{"t", MenuShortcut::command | MenuShortcut::shift}, "<Shift><Control>t", "Shift+Ctrl+T"},
      {{"7", MenuShortcut::command}, "<Control>7", "Ctrl+7"},
      {{"\\", MenuShortcut::command}, "<Control>backslash", "Ctrl+Backslash"},
      {{"[", MenuShortcut::command}, "<Control>bracketleft", "Ctrl+["},
      {{"]", MenuShortcut::command}, "<Control>bracketright", "Ctrl+]"},
      {{" ", MenuShortcut::command | MenuShortcut::shift},
       "<Shift><Control>space",
       "Shift+Ctrl+Space"},
      {{"k", MenuShortcut::command | MenuShortcut::option}, "<Control><Alt>k", "Ctrl+Alt+K"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.shortcut.gtkAccelerator(), c.accelerator);
    EXPECT_EQ(c.shortcut.displayText(), c.display);
  }
  for (const char* bad : {"T", "", "tt", "$", "é"}) {
    EXPECT_THROW((void)MenuShortcut{bad}.gtkAccelerator(), std::invalid_argument) << bad;
    EXPECT_THROW((void)MenuShortcut{bad}.displayText(), std::invalid_argument) << bad;
  }
}

TEST_F(MenusTest, TheCommandsFillFileViewTabsAndHelpInThatOrder) {
  std::vector<CommandGroup> groups = commands.body();
  CommandGroup updates;
  updates.items.push_back(CommandItem{"Check for Updates…", [] {}, std::nullopt});
  groups.push_back(updates);

  const MenuLayout layout = MenuLayout::make(groups);
  EXPECT_EQ(menuTitles(layout), (std::vector<std::string>{"File", "View", "Tabs", "Help"}));
  ASSERT_EQ(layout.afterAppInfo.size(), 1u);
  EXPECT_EQ(layout.afterAppInfo[0][0].title, "Check for Updates…");

  // Dividers split a menu into sections.
  const MenuLayout::Menu& file = *layout.menu("File");
  ASSERT_EQ(file.sections.size(), 2u);
  EXPECT_EQ(file.sections[0].size(), 4u);
  EXPECT_EQ(file.sections[1].size(), 2u);
  EXPECT_EQ(layout.menu("Tabs")->sections.size(), 3u);
  EXPECT_EQ(layout.menu("Help")->sections.size(), 2u);

  // Every button has an action of its own; the submenu reports through another one.
  std::map<std::string, int> names;
  for (const MenuLayout::Entry* e : layout.entries()) {
    EXPECT_FALSE(e->actionName.empty()) << e->title;
    ++names[e->actionName];
  }
  for (const auto& [name, count] : names) EXPECT_EQ(count, 1) << name;
  const MenuLayout::Entry& styles = entryTitled(layout, "Tab Bar Style");
  EXPECT_TRUE(styles.isSubmenu);
  EXPECT_EQ(styles.sections.size(), 1u);
}

// Actions are named after what they do, and keep their names whatever the menus hold: an item
// that comes or goes (Trading, for owners), a title that changes with a state (a check mark,
// Show/Hide Sidebar, the Ask NB key). A desktop shortcut runs them by these names.
TEST_F(MenusTest, EveryActionIsNamedAfterWhatItDoesWhateverTheMenusHold) {
  auto namesNow = [this](bool owner) {
    gate.publish(owner);
    std::vector<CommandGroup> groups = commands.body();
    CommandGroup updates;
    updates.placement = CommandGroup::Placement::afterAppInfo;
    updates.items.push_back(CommandItem{"Check for Updates…", [] {}, std::nullopt});
    groups.push_back(updates);
    std::vector<std::string> names;
    const MenuLayout layout = MenuLayout::make(groups);
    for (const MenuLayout::Entry* e : layout.entries()) {
      names.push_back(e->actionName);
    }
    return names;
  };
  const std::vector<std::string> expected = {"check-for-updates",
                                             "new-tab",
                                             "close-tab",
                                             "reopen-closed-tab",
                                             "save-tabs-as-workspace",
                                             "new-ticker-window",
                                             "new-watchlist",
                                             "use-workspaces",
                                             "tab-bar-style",
                                             "tab-bar-style-sidebar",
                                             "tab-bar-style-top-bar",
                                             "tab-bar-style-sidebar-top-bar",
                                             "toggle-sidebar",
                                             "reload-dashboard",
                                             "go-back",
                                             "go-forward",
                                             "market",
                                             "day-trade",
                                             "swing-trade",
                                             "long-term",
                                             "watchlist",
                                             "portfolio",
                                             "nb-intelligence",
                                             "backtest",
                                             "screener",
                                             "stocks",
                                             "etfs",
                                             "sectors",
                                             "heatmap",
                                             "paper-trading",
                                             "pro-charts",
                                             "universe",
                                             "options",
                                             "currencies",
                                             "economy",
                                             "private-companies",
                                             "news",
                                             "briefings",
                                             "find-ticker",
                                             "open-ticker-by-symbol",
                                             "ask-nb",
                                             "documentation-support",
                                             "privacy-policy",
                                             "terms-of-use"};
  for (bool workspaces : {true, false}) {
    for (TabBarStyle style :
         {TabBarStyle(TabBarStyle::sidebar), TabBarStyle(TabBarStyle::topBar)}) {
      settings.workspacesEnabled = workspaces;
      settings.tabBarStyle = style;
      EXPECT_EQ(namesNow(false), expected);
      std::vector<std::string> withTrading = expected;
      withTrading.insert(std::find(withTrading.begin(), withTrading.end(), "universe"), "trading");
      EXPECT_EQ(namesNow(true), withTrading);
    }
  }
}

TEST(MenuLayoutTest, ATitleGivesItsActionName) {
  struct Case {
    const char* title;
    const char* name;
  };
  for (const Case& c : {
           Case{"New Tab", "new-tab"},
           Case{"Ask NB (Shift+Ctrl+Space)", "ask-nb"},
           Case{"Use Workspaces (Beta) ✓", "use-workspaces"},
           Case{"Find Ticker…", "find-ticker"},
           Case{"Save...", "save"},
           Case{"Documentation & Support", "documentation-support"},
           Case{"Sidebar + Top Bar ✓", "sidebar-top-bar"},
           Case{"ETFs", "etfs"},
           Case{"(x)", "x"},
           Case{"✓", "command"},
       }) {
    EXPECT_EQ(MenuLayout::actionName(c.title), c.name) << c.title;
  }
  // Two items of one title are told apart in menu order.
  CommandGroup group;
  group.items = {CommandItem{"Open", [] {}, std::nullopt},
                 CommandItem{"Open", [] {}, std::nullopt}};
  const MenuLayout layout = MenuLayout::make({group});
  ASSERT_EQ(layout.entries().size(), 2u);
  EXPECT_EQ(layout.entries()[0]->actionName, "open");
  EXPECT_EQ(layout.entries()[1]->actionName, "open-2");
}

// The texts that name a key are GTK's own labels of it: the menus draw GTK's label beside an
// item, so a caption or a title written another way ("Ctrl+Shift+T") would disagree with it.
TEST(MenuShortcutTest, TheTextOfAKeyIsTheLabelGtkShowsInItsMenus) {
  const std::vector<MenuShortcut> shortcuts = {
      {"t", MenuShortcut::command},
      {"t", MenuShortcut::command | MenuShortcut::shift},
      {"\\", MenuShortcut::command},
      {" ", MenuShortcut::command | MenuShortcut::shift},
      {"k", MenuShortcut::command | MenuShortcut::option | MenuShortcut::shift},
  };
  for (const MenuShortcut& s : shortcuts) {
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
    ASSERT_TRUE(gtk_accelerator_parse(s.gtkAccelerator().c_str(), &key, &mods));
    char* label = gtk_accelerator_get_label(key, mods);
    EXPECT_EQ(s.displayText(), label) << s.gtkAccelerator();
    g_free(label);
  }
}

// The Ask NB key as the Help menu, the Ask NB pane and the tray glance write it.
TEST(MenuShortcutTest, TheAssistantsKeyReadsTheSameInMenusPanesAndTheGlance) {
  const std::string key = NBKeyboardCommands::askPanelShortcut().displayText();
  EXPECT_EQ(key, "Shift+Ctrl+Space");
  EXPECT_EQ(NBKeyboardCommands::askPanelTitle(), "Ask NB (" + key + ")");
  EXPECT_EQ(AskNBSettingsModel::toggleTitle, "Enable " + key + " launcher");
  EXPECT_NE(AskNBSettingsModel::layoutNote.find(key), std::string_view::npos);
  EXPECT_EQ(MenuBarViewModel::assistantHelp(true), "Open Ask NB launcher (" + key + ")");
}

// A key the desktop gives every text field stays with the focused field: no item takes it as
// a window-wide accelerator, whatever it declares.
TEST(MenuShortcutTest, KeysOfTextFieldsAreNeverMenuAccelerators) {
  using S = MenuShortcut;
  for (const S& key :
       {S{"u", S::command | S::shift}, S{"a", S::command}, S{"c", S::command}, S{"v", S::command},
        S{"x", S::command}, S{"z", S::command}, S{"z", S::command | S::shift},
        S{"a", S::command | S::shift}, S{" ", S::command}}) {
    EXPECT_TRUE(key.isTextFieldKey()) << key.gtkAccelerator();
    CommandGroup group;
    group.placement = CommandGroup::Placement::menu;
    group.title = "Keys";
    group.items.push_back(CommandItem{"Item", [] {}, key});
    const MenuLayout layout = MenuLayout::make({group});
    EXPECT_FALSE(entryTitled(layout, "Item").accelerator) << key.gtkAccelerator();
  }
  for (const S& key :
       {S{"x", S::command | S::shift}, S{"t", S::command}, S{" ", S::command | S::shift}}) {
    EXPECT_FALSE(key.isTextFieldKey()) << key.gtkAccelerator();
  }
}

// Shift+Ctrl+U types a character by its code point in every text field (GTK, IBus): the
// Universe section has a key of its own, and no command of the menus declares a key of text
// fields.
TEST_F(MenusTest, NoCommandTakesAKeyOfTextFields) {
  const MenuLayout layout = MenuLayout::make(commands.body());
  EXPECT_EQ(entryTitled(layout, "Universe").accelerator,
            std::optional<std::string>("<Shift><Control>x"));
  std::function<void(const std::vector<CommandItem>&)> check = [&](const auto& items) {
    for (const CommandItem& item : items) {
      if (item.shortcut) {
        EXPECT_FALSE(item.shortcut->isTextFieldKey()) << item.title;
      }
      check(item.items);
    }
  };
  for (const CommandGroup& g : commands.body()) check(g.items);
}

// The assistant's item names its key in its title: the menu shows the key there only, and the
// key still belongs to the item.
TEST_F(MenusTest, AnItemWhoseTitleNamesItsKeyDoesNotShowItAgain) {
  const MenuLayout layout = MenuLayout::make(commands.body());
  const MenuLayout::Entry& ask = entryTitled(layout, "Ask NB (Shift+Ctrl+Space)");
  EXPECT_EQ(ask.accelerator, std::optional<std::string>("<Shift><Control>space"));
  EXPECT_FALSE(ask.acceleratorShown);
  for (const MenuLayout::Entry* e : layout.entries()) {
    if (e != &ask && e->accelerator) {
      EXPECT_TRUE(e->acceleratorShown) << e->title;
    }
  }
}

TEST_F(MenusTest, ADisabledSubmenuDisablesItsItems) {
  settings.workspacesEnabled = false;
  const MenuLayout layout = MenuLayout::make(commands.body());
  EXPECT_FALSE(entryTitled(layout, "Tab Bar Style").enabled);
  for (const MenuLayout::Entry& e : entryTitled(layout, "Tab Bar Style").sections[0]) {
    EXPECT_FALSE(e.enabled) << e.title;
  }
  EXPECT_TRUE(entryTitled(layout, "Reload Dashboard").enabled);
}

// Shift-Ctrl-T, S and N are declared twice. The key goes to the first enabled item in menu
// order, so it moves with the workspaces switch; New Watchlist (always enabled, in File)
// always keeps Shift-Ctrl-N.
TEST_F(MenusTest, APairSharingAKeyGivesItToTheFirstEnabledItem) {
  struct Case {
    bool workspaces;
    std::map<std::string, std::string> shared;
  };
  const std::vector<Case> cases = {
      {true,
       {{"Reopen Closed Tab", "<Shift><Control>t"},
        {"Save Tabs as Workspace…", "<Shift><Control>s"},
        {"New Watchlist", "<Shift><Control>n"}}},
      {false,
       {{"Sectors", "<Shift><Control>t"},
        {"Stocks", "<Shift><Control>s"},
        {"New Watchlist", "<Shift><Control>n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workspaces ? "workspaces on" : "workspaces off");
    settings.workspacesEnabled = c.workspaces;
    const auto keys = accelerators(MenuLayout::make(commands.body()));
    for (const char* title : {"Reopen Closed Tab", "Sectors", "Save Tabs as Workspace…", "Stocks",
                              "New Watchlist", "News"}) {
      auto it = keys.find(title);
      auto expected = c.shared.find(title);
      if (expected == c.shared.end()) {
        EXPECT_EQ(it, keys.end()) << title << " should show no key";
      } else {
        ASSERT_NE(it, keys.end()) << title;
        EXPECT_EQ(it->second, expected->second) << title;
      }
    }
    // Keys declared once stay where they are.
    EXPECT_EQ(keys.at("New Tab"), "<Control>t");
    EXPECT_EQ(keys.at("Briefings"), "<Shift><Control>b");
  }
}

TEST(MenuLayoutTest, AnItemWithoutActionIsDisabledAndEmptyMenusAreLeftOut) {
  CommandGroup group;
  group.placement = CommandGroup::Placement::replacingHelp;
  group.items = {CommandItem::divider(), CommandItem{"Nothing yet", {}, std::nullopt},
                 CommandItem::divider(), CommandItem::divider()};
  const MenuLayout layout = MenuLayout::make({group});
  EXPECT_EQ(menuTitles(layout), (std::vector<std::string>{"Help"}));
  ASSERT_EQ(layout.menus[0].sections.size(), 1u);
  const MenuLayout::Entry& e = layout.menus[0].sections[0][0];
  EXPECT_FALSE(e.enabled);
  EXPECT_TRUE(e.actionName.empty());
}

}  // namespace
}  // namespace nb::test
