// What the menu actions do to the workspace controller, the settings, the current page, the
// assistant panel and the default browser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MenusFixture.hpp"
#include "Nimbaro/web/WorkspaceStore.hpp"
#include "platform/ui/Workspace.hpp"

namespace nb::test {
namespace {

using TabBarStyle = SettingsStore::TabBarStyle;
using DefaultTab = SettingsStore::DefaultTab;

// MARK: File

TEST_F(MenusTest, NewTabOpensTheDashboardAsTheActiveTab) {
  // The fixture's wks_a holds two tabs (A and B, as the close and section tests show), so one new
  // tab makes three.
  WorkspaceController& c = workspaces();
  commands.newTab();
  const Workspace& w = workspaceNamed("wks_a");
  // This is an ASSERT rather than an EXPECT so that the back() calls below never run on a
  // workspace of the wrong size.
  ASSERT_EQ(w.tabs.size(), 3u);
  EXPECT_EQ(w.tabs.back().url, WorkspaceStore::defaultURL());
  // This checks both the stored active id and the controller's idea of the active tab, so they
  // cannot disagree.
  EXPECT_EQ(w.activeTabId, w.tabs.back().id);
  EXPECT_EQ(c.activeTab()->id, w.tabs.back().id);
}

TEST_F(MenusTest, CloseTabClosesTheActiveTabAndReopenBringsItBack) {
  workspaces();
  // The active tab is B, so closing it leaves only A.
  commands.closeTab();
  EXPECT_EQ(idsOf(workspaceNamed("wks_a")), std::vector<std::string>{"A"});

  commands.reopenClosedTab();
  const Workspace& w = workspaceNamed("wks_a");
  ASSERT_EQ(w.tabs.size(), 2u);
  // The reopened tab comes back at the end with the closed tab's address.
  EXPECT_EQ(w.tabs.back().url, page("/pro-charts"));

  // Nothing left to reopen: nothing happens.
  const std::size_t savesBefore = saves.size();
  // The closed-tab stack is now empty. Reopening must neither add a tab nor trigger a save.
  commands.reopenClosedTab();
  EXPECT_EQ(workspaceNamed("wks_a").tabs.size(), 2u);
  EXPECT_EQ(saves.size(), savesBefore);
}

TEST_F(MenusTest, CloseTabWithoutAnActiveTabDoesNothing) {
  // This starts from a workspace that has no tabs and no active tab id.
  start({1, "wks_empty", {workspace("wks_empty", {}, std::nullopt)}});
  // This drops the saves made during start, so only writes caused by closeTab would be counted.
  saves.clear();
  ASSERT_FALSE(controller->activeWorkspace().activeTabId);
  commands.closeTab();
  EXPECT_TRUE(saves.empty());
  EXPECT_TRUE(workspaceNamed("wks_empty").tabs.empty());
}

TEST_F(MenusTest, SaveTabsAsWorkspaceShowsTheSheet) {
  EXPECT_FALSE(workspaces().saveSheetVisible.get());
  commands.showSaveWorkspaceSheet();
  EXPECT_TRUE(workspaces().saveSheetVisible.get());
}

// With workspaces on, an attached view is ignored: a new dashboard tab is opened and no script
// reaches the page.
TEST_F(MenusTest, NewTickerWindowWithWorkspacesOnOpensATabEvenWithAView) {
  settings.workspacesEnabled = true;
  workspaces();
  auto view = attachView();
  commands.newTickerWindow();
  EXPECT_EQ(workspaceNamed("wks_a").tabs.back().url, WorkspaceStore::defaultURL());
  EXPECT_TRUE(view->evaluations.empty());
}

TEST_F(MenusTest, NewTickerWindowWithWorkspacesOffAsksThePageForAWindow) {
  settings.workspacesEnabled = false;
  auto view = attachView("/news");
  // The recording is created before the command, so anything handed to the desktop to open is
  // captured.
  nb::Workspace::Recording opened;
  commands.newTickerWindow();
  ASSERT_EQ(view->evaluations.size(), 1u);
  EXPECT_EQ(view->evaluations[0].script, NBKeyboardCommands::newTickerWindowScript());
  // The script is fired without a completion handler, so its result is never read.
  EXPECT_FALSE(view->evaluations[0].hasCompletion);
  EXPECT_TRUE(opened.opened().empty());
  // workspaces() is never called in this test, so the controller stays null. This confirms the
  // command did not build one.
  EXPECT_EQ(controller, nullptr) << "no tab work while workspaces are off";
}

TEST_F(MenusTest, NewTickerWindowWithoutAViewOpensTheDashboardInTheBrowser) {
  settings.workspacesEnabled = false;
  nb::Workspace::Recording opened;
  commands.newTickerWindow();
  // With no view to run the window script in, the dashboard address is opened once, as a plain
  // URL.
  EXPECT_EQ(
      opened.opened(),
      (std::vector<nb::Workspace::Opened>{
          {nb::Workspace::Opened::Kind::url, "https://nimbaro.test/stock-universe-dashboard"}}));
}

TEST_F(MenusTest, NewWatchlistSwitchesSectionAndRaisesTheEventAtOnce) {
  auto view = attachView();
  commands.newWatchlist();
  // The order matters: the section switch runs before the watchlist script, both in the same call,
  // with no wait in between.
  EXPECT_EQ(view->evaluatedScripts(),
            (std::vector<std::string>{WebState::sectionSwitchScript("watchlist"),
                                      std::string(NBKeyboardCommands::newWatchlistScript)}));
}

// MARK: View

TEST_F(MenusTest, UseWorkspacesFlipsAndPersistsTheSwitch) {
  settings.workspacesEnabled = false;
  commands.toggleWorkspaces();
  EXPECT_TRUE(settings.workspacesEnabled.get());
  // A fresh SettingsStore over the same defaults reads the stored value, which proves the flip was
  // written through and not just held in memory.
  EXPECT_TRUE(SettingsStore(settings.defaults).workspacesEnabled.get()) << "stored";
  commands.toggleWorkspaces();
  EXPECT_FALSE(settings.workspacesEnabled.get());
}

TEST_F(MenusTest, TabBarStyleAndTheSidebarToggleAssignTheStyle) {
  struct Case {
    TabBarStyle::Case from;
    TabBarStyle::Case afterToggle;
  };
  // Toggling from a style that shows the sidebar (sidebar, both) goes to topBar, and toggling from
  // topBar goes to both.
  for (const Case& c : {Case{TabBarStyle::topBar, TabBarStyle::both},
                        Case{TabBarStyle::sidebar, TabBarStyle::topBar},
                        Case{TabBarStyle::both, TabBarStyle::topBar}}) {
    commands.setTabBarStyle(c.from);
    EXPECT_EQ(settings.tabBarStyle.get(), c.from);
    commands.toggleSidebar();
    EXPECT_EQ(settings.tabBarStyle.get(), c.afterToggle);
    EXPECT_EQ(SettingsStore(settings.defaults).tabBarStyle.get(), c.afterToggle) << "stored";
  }
  // Choosing the current style assigns it again (subscribers hear it).
  int heard = 0;
  // The subscription lasts as long as sub is alive. The loop left the style at topBar, so this
  // assignment sets the same value again.
  auto sub = settings.tabBarStyle.onChange([&](const TabBarStyle&) { ++heard; });
  commands.setTabBarStyle(TabBarStyle::topBar);
  // One notification proves the setter assigns unconditionally rather than skipping equal values.
  EXPECT_EQ(heard, 1);
}

TEST_F(MenusTest, PageNavigationActsOnTheCurrentViewOnlyWhenItCan) {
  // Without a view: nothing to act on, nothing happens.
  commands.reloadDashboard();
  commands.goBack();
  commands.goForward();

  auto view = attachView();
  commands.goBack();
  commands.goForward();
  // Both counts stay 0 because the fake view reports that it can go neither back nor forward, so
  // the commands check that before acting.
  EXPECT_EQ(view->backCount, 0) << "at the first history entry";
  EXPECT_EQ(view->forwardCount, 0);
  // Back becomes possible and forward stays impossible, so only goBack reaches the view. Reload
  // never depends on history.
  view->setBackForward(true, false);
  commands.goBack();
  commands.goForward();
  commands.reloadDashboard();
  EXPECT_EQ(view->backCount, 1);
  EXPECT_EQ(view->forwardCount, 0);
  EXPECT_EQ(view->reloadCount, 1);
}

// MARK: Help

TEST_F(MenusTest, TheAskItemShowsAHiddenPanelAndHidesAVisibleOne) {
  EXPECT_FALSE(panel.hasPanel());
  commands.toggleAskPanel();
  // Showing the panel is completed on the executor, so the test drains it before checking. Hiding
  // takes effect at once.
  executor.runUntilIdle();
  EXPECT_TRUE(panel.hasVisiblePanel());
  commands.toggleAskPanel();
  EXPECT_FALSE(panel.hasVisiblePanel());
  EXPECT_TRUE(panel.hasPanel()) << "hiding keeps the panel";
  commands.toggleAskPanel();
  executor.runUntilIdle();
  EXPECT_TRUE(panel.hasVisiblePanel());
}

TEST_F(MenusTest, HelpPagesOpenInTheBrowserAndTheDashboardStays) {
  auto view = attachView();
  nb::Workspace::Recording opened;
  commands.openSupport();
  commands.openPrivacyPolicy();
  commands.openTermsOfUse();
  using K = nb::Workspace::Opened::Kind;
  EXPECT_EQ(opened.opened(),
            (std::vector<nb::Workspace::Opened>{{K::url, "https://nimbaro.test/contact"},
                                                {K::url, "https://nimbaro.test/privacy-policy"},
                                                {K::url, "https://nimbaro.test/terms-of-use"}}));
  // The help pages open in the browser only; the current page is never navigated.
  EXPECT_TRUE(view->loads.empty());
}

// MARK: Tabs

TEST_F(MenusTest, SectionsSwitchTheCurrentPageByTheirCaseName) {
  auto view = attachView();
  commands.openSection(DefaultTab::paperTrading);
  commands.openSection(DefaultTab::intelligence);
  // paperTrading switches in place, using its case name as the section name.
  EXPECT_EQ(view->evaluatedScripts(),
            std::vector<std::string>{WebState::sectionSwitchScript("paperTrading")});
  // intelligence gets no switch script and loads its own address instead.
  ASSERT_EQ(view->loads.size(), 1u) << "intelligence has a page of its own";
  EXPECT_EQ(view->loads[0].url, url("https://nimbaro.test/intelligence"));
}

TEST_F(MenusTest, WithWorkspacesOnSectionsReachOnlyTheActiveTabsPage) {
  WorkspaceController& c = workspaces();
  auto active = viewOf("B");
  // webView returns the base type, so the cast is needed to reach the fake's recorded evaluations.
  auto other = std::dynamic_pointer_cast<FakeWebView>(c.webView(tabNamed("A")));
  // This makes B's view the current one, as the active tab's.
  webState.setWebView(active);
  commands.openSection(DefaultTab::market);
  EXPECT_EQ(active->evaluatedScripts(),
            std::vector<std::string>{WebState::sectionSwitchScript("market")});
  EXPECT_TRUE(other->evaluations.empty());
}

TEST_F(MenusTest, WithoutAViewThePageCommandsDoNothing) {
  nb::Workspace::Recording opened;
  // allCases covers intelligence too, which would otherwise load a page. Without a view nothing is
  // opened and no deep link is kept for later.
  for (DefaultTab tab : DefaultTab::allCases()) commands.openSection(tab);
  commands.focusTickerSearch();
  commands.newWatchlist();
  EXPECT_TRUE(opened.opened().empty());
  EXPECT_FALSE(webState.pendingDeepLink());
}

TEST_F(MenusTest, FindTickerRunsTheFocusScriptWithoutLookingAtItsResult) {
  auto view = attachView();
  commands.focusTickerSearch();
  ASSERT_EQ(view->evaluations.size(), 1u);
  EXPECT_EQ(view->evaluations[0].script, NBKeyboardCommands::focusSearchScript);
  EXPECT_FALSE(view->evaluations[0].hasCompletion);
}

// MARK: Scripts

TEST(NewTickerWindowScriptTest, TheAddressStaysInsideItsString) {
  // The address is placed inside a single-quoted JavaScript string passed to window.open.
  EXPECT_EQ(
      NBKeyboardCommands::newTickerWindowScript("https://nimbaro.test/stock-universe-dashboard"),
      "(function () { try { window.open('https://nimbaro.test/stock-universe-dashboard', "
      "'_blank', 'width=1200,height=820,toolbar=no,location=no,menubar=no'); } "
      "catch (e) {} })();");
  // Quote, backslash, newline, carriage return, the control character 0x01 and U+2028 are each
  // escaped, so the address cannot end the string or break the line and become code of its own.
  EXPECT_EQ(NBKeyboardCommands::newTickerWindowScript("https://x.test/a'); alert(1); ('\\\n\r\x01"
                                                      "\u2028"),
            "(function () { try { window.open('https://x.test/a\\'); alert(1); (\\'\\\\\\n\\r\\x01"
            "\\u2028', '_blank', 'width=1200,height=820,toolbar=no,location=no,menubar=no'); } "
            "catch (e) {} })();");
}

}  // namespace
}  // namespace nb::test
