// The controller's per-tab web views: opening, closing and reopening tabs, the split view, and
// the URLs and titles that the pages report.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ControllerFixture.hpp"

namespace nb::test {
namespace {

// Fixture for most tests here. wks_a holds A, B and C with B active, wks_b holds D, and after
// start only B's view exists, as the tests below rely on.
class TabViewsTest : public ControllerTest {
 protected:
  void SetUp() override {
    start(threeTabsBesideASecondWorkspace());
    // Start can save a repaired payload, so clearing here makes every count of saves in a test
    // cover only what that test did.
    saves.clear();
  }
};

// MARK: Views

TEST_F(TabViewsTest, AViewIsMadeOnceAndAskingAgainLeavesTheWebStateAlone) {
  // Asking for A's view while B is active makes the view but must not switch the web state. Only
  // an outside setWebView does that, and after it a second request returns the same object without
  // a second load.
  const Tab a = tabNamed("A");
  auto first = controller->webView(a);
  // One view from start (B's) plus the one just made for A.
  EXPECT_EQ(views.size(), 2u);
  EXPECT_EQ(currentView(), viewOf("B")) << "a view made for another tab hands the state back";

  webState.setWebView(first);  // as a tab bar does on a click
  auto second = controller->webView(a);
  EXPECT_EQ(second, first);
  EXPECT_EQ(views.size(), 2u);
  EXPECT_EQ(currentView(), first);
  // A second load here would mean the existing view was rebuilt or reloaded.
  EXPECT_EQ(dynamic_cast<FakeWebView&>(*first).loads.size(), 1u);
}

// MARK: Opening

TEST_F(TabViewsTest, OpenNewTabAppendsAnActiveTabWhoseViewLoadsAndBecomesCurrent) {
  // Moving the clock makes the updatedAt stamped by openNewTab differ from the stored one.
  advance(2s);
  const std::string id = controller->openNewTab(page("/stock-detail?ticker=msft"));

  EXPECT_EQ(id.substr(0, 4), "tab_");
  // A 4-character prefix and a 36-character body, 40 characters in all; the same shape is checked
  // for other generated ids.
  EXPECT_EQ(id.size(), 4u + 36u);
  const Workspace& w = workspaceNamed("wks_a");
  EXPECT_EQ(idsOf(w), (std::vector<std::string>{"A", "B", "C", id}));
  EXPECT_EQ(w.activeTabId, id);
  EXPECT_EQ(w.updatedAt, now());
  const Tab opened = tabNamed(id);
  // No title was passed, so the title is taken from the URL's ticker query, upper-cased, while the
  // ticker field itself stays empty.
  EXPECT_EQ(opened.title, "MSFT");
  EXPECT_EQ(opened.url, page("/stock-detail?ticker=msft"));
  EXPECT_EQ(opened.ticker, std::nullopt);
  EXPECT_EQ(opened.userRenamed, false);
  // Exactly one save, and it equals the payload now published.
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0], current());

  auto view = viewOf(id);
  ASSERT_EQ(view->loads.size(), 1u);
  EXPECT_EQ(view->loads[0].url, page("/stock-detail?ticker=msft"));
  // The new tab's view loaded its URL once and was made current, unlike a view made by webView
  // alone.
  EXPECT_EQ(currentView(), view);
}

// A passed title and ticker win over anything the URL would give.
TEST_F(TabViewsTest, OpenNewTabKeepsAGivenTitleAndTicker) {
  const std::string id = controller->openNewTab(page("/stock/NVDA"), "Nvidia", "NVDA");
  EXPECT_EQ(tabNamed(id).title, "Nvidia");
  EXPECT_EQ(tabNamed(id).ticker, "NVDA");
}

// MARK: Closing

struct CloseCase {
  const char* name;
  const char* closed;
  std::vector<std::string> left;
  const char* active;
};

// Only closing the active tab moves the selection, and then to the first tab left. Closing another
// tab keeps the active one, even when the tab closed is the first.
TEST_F(TabViewsTest, ClosingTheActiveTabActivatesTheFirstRemainingTab) {
  const CloseCase cases[] = {
      {"OtherThanActive", "C", {"A", "B"}, "B"},
      {"Active", "B", {"A", "C"}, "A"},
      {"FirstWhileAnotherIsActive", "A", {"B", "C"}, "B"},
  };
  const Payload initial = current();
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same payload so the cases don't depend on one another.
    controller->payload = initial;
    saves.clear();
    EXPECT_TRUE(controller->closeTab(c.closed));
    EXPECT_EQ(idsOf(workspaceNamed("wks_a")), c.left);
    EXPECT_EQ(workspaceNamed("wks_a").activeTabId, c.active);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0], current());
    // After each close the current view is that of the tab now active.
    EXPECT_EQ(currentView(), viewOf(c.active));
  }
}

TEST_F(TabViewsTest, ClosingTheLastTabLeavesAFreshDashboardTab) {
  // The switch makes D's view, the newest entry in views; its save is cleared below.
  controller->switchWorkspace("wks_b");
  const auto oldView = views.back();
  saves.clear();

  // D is wks_b's only tab. A new tab with the default URL and the "Dashboard" title takes its
  // place and is made active, and D's view is released.
  EXPECT_TRUE(controller->closeTab("D"));

  const Workspace& w = workspaceNamed("wks_b");
  ASSERT_EQ(w.tabs.size(), 1u);
  const Tab& fresh = w.tabs[0];
  EXPECT_EQ(fresh.id.substr(0, 4), "tab_");
  EXPECT_EQ(fresh.title, "Dashboard");
  EXPECT_EQ(fresh.url, WorkspaceStore::defaultURL());
  EXPECT_EQ(fresh.ticker, std::nullopt);
  EXPECT_EQ(fresh.userRenamed, false);
  EXPECT_EQ(w.activeTabId, fresh.id);
  EXPECT_TRUE(oldView.expired());
  auto view = viewOf(fresh.id);
  EXPECT_EQ(view->loads.at(0).url, WorkspaceStore::defaultURL());
  EXPECT_EQ(currentView(), view);
  EXPECT_EQ(saves.size(), 1u);
}

// D lives in wks_b, which isn't active, and tab_gone exists nowhere. Both closes fail, nothing is
// saved, and no closed tab is recorded for reopening.
TEST_F(TabViewsTest, ATabOutsideTheActiveWorkspaceIsNeverClosed) {
  const Payload before = current();
  EXPECT_FALSE(controller->closeTab("D"));
  EXPECT_FALSE(controller->closeTab("tab_gone"));
  EXPECT_EQ(current(), before);
  EXPECT_TRUE(saves.empty());
  EXPECT_EQ(controller->reopenClosedTab(), std::nullopt) << "nothing was recorded as closed";
}

TEST_F(TabViewsTest, ClosingDropsTheViewAndItsDelegateObject) {
  // Views then hold B's at index 0 and A's at index 1, and the test reads each tab's coordinator
  // at the same index.
  controller->openSplit("A");
  ASSERT_EQ(views.size(), 2u);
  controller->closeTab("A");
  EXPECT_TRUE(views[1].expired());
  EXPECT_TRUE(coordinators[1].expired());
  EXPECT_FALSE(views[0].expired()) << "B's view stays";
}

// A URL still waiting out its delay belongs to a tab that is gone once closed, so after the delay
// only the close's own save exists.
TEST_F(TabViewsTest, AURLReportedJustBeforeTheTabClosedIsNotKept) {
  controller->openSplit("A");
  viewOf("A")->setURL(page("/news?late=1"));
  controller->closeTab("A");
  advance(1s);
  EXPECT_EQ(saves.size(), 1u) << "only the close itself is saved";
}

// The split follows its tab: it ends when the split tab is closed, not when another tab is.
TEST_F(TabViewsTest, ClosingTheSplitTabClosesTheSplitView) {
  controller->openSplit("C");
  controller->closeTab("A");
  EXPECT_EQ(controller->splitTabId.get(), "C") << "closing another tab keeps the split";
  controller->closeTab("C");
  EXPECT_EQ(controller->splitTabId.get(), std::nullopt);
}

// MARK: Reopening

TEST_F(ControllerTest, ReopenBringsBackTheLastTenClosedTabsNewestFirst) {
  // One tab, "keep", stays open throughout, so closing the eleven opened tabs never empties the
  // workspace.
  start({1, "wks_a", {workspace("wks_a", {tab("keep", "/news")}, "keep")}});
  std::vector<std::string> opened;
  for (int i = 0; i < 11; ++i) {
    const std::string n = std::to_string(i);
    opened.push_back(controller->openNewTab(page("/stock/T" + n), "Title " + n, "T" + n));
  }
  // Each page has moved on by the time its tab is closed; one title was the user's own.
  for (int i = 0; i < 11; ++i) {
    // Each page reports a URL different from the one it was opened at, so the reopened tabs show
    // which URL was remembered.
    viewOf(opened[i])->setURL(page("/stock/T" + std::to_string(i) + "?range=1y"));
  }
  // T10 gets a user title to check that the title comes back, but not the renamed flag.
  controller->renameTab(opened[10], "Mine");
  for (const std::string& id : opened) ASSERT_TRUE(controller->closeTab(id));
  // Lets queued work finish before any reopening.
  executor.runUntilIdle();

  std::vector<std::string> reopened;
  // The tabs were closed in order T0 to T10 and come back newest first, T10 down to T1. T0 fell
  // out of a record that keeps ten.
  for (int i = 10; i >= 1; --i) {
    SCOPED_TRACE(i);
    const std::string n = std::to_string(i);
    const auto id = controller->reopenClosedTab();
    ASSERT_TRUE(id);
    EXPECT_EQ(std::find(opened.begin(), opened.end(), *id), opened.end()) << "a new id";
    const Tab t = tabNamed(*id);
    // The reopened tab opens at the URL its page last reported, not the one it was opened with.
    EXPECT_EQ(t.url, page("/stock/T" + n + "?range=1y"));
    EXPECT_EQ(t.title, i == 10 ? "Mine" : "Title " + n);
    EXPECT_EQ(t.ticker, "T" + n);
    EXPECT_EQ(t.userRenamed, false) << "a reopened tab follows its page again";
    EXPECT_EQ(workspaceNamed("wks_a").activeTabId, *id);
    EXPECT_EQ(currentView(), viewOf(*id));
    reopened.push_back(*id);
  }
  // With the record empty, reopening returns nothing and neither changes nor saves the payload.
  const Payload before = current();
  const std::size_t saved = saves.size();
  EXPECT_EQ(controller->reopenClosedTab(), std::nullopt) << "the oldest of eleven was dropped";
  EXPECT_EQ(current(), before);
  EXPECT_EQ(saves.size(), saved);
}

// MARK: Split view

TEST_F(TabViewsTest, OpenSplitMakesTheTabsViewWhileTheActiveTabStaysCurrent) {
  // The split view is made for C, but the web state keeps showing B, the active tab, and the split
  // itself is not part of the saved payload.
  auto active = viewOf("B");
  controller->openSplit("C");
  EXPECT_EQ(controller->splitTabId.get(), "C");
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(currentView(), active);
  EXPECT_TRUE(saves.empty()) << "the split is not saved";

  // Clearing splitTabId directly, as a close command would, leaves the current view as it was.
  controller->splitTabId = std::nullopt;  // "Close Split View"
  EXPECT_EQ(currentView(), active);
}

TEST_F(TabViewsTest, OpenSplitIgnoresTheActiveTabAndTabsOfOtherWorkspaces) {
  // B is active, D belongs to the other workspace and tab_gone exists nowhere. None of them gets a
  // split or a view, so views keeps only B's.
  for (const char* id : {"B", "D", "tab_gone"}) {
    SCOPED_TRACE(id);
    controller->openSplit(id);
    EXPECT_EQ(controller->splitTabId.get(), std::nullopt);
    EXPECT_EQ(views.size(), 1u);
  }
}

TEST_F(ControllerTest, OpenSplitIgnoresTheFirstTabWhenItIsActiveWithoutBeingNamed) {
  // wks_b names no active tab, so after the switch its first tab, B, counts as active and can't be
  // the split tab, while C can.
  start({1,
         "wks_a",
         {workspace("wks_a", {tab("A")}, "A"), workspace("wks_b", {tab("B"), tab("C")})}});
  controller->switchWorkspace("wks_b");
  controller->openSplit("B");
  EXPECT_EQ(controller->splitTabId.get(), std::nullopt);
  controller->openSplit("C");
  EXPECT_EQ(controller->splitTabId.get(), "C");
}

// MARK: Live URLs

TEST_F(TabViewsTest, ABurstOfURLChangesIsSavedOnce750MillisecondsAfterTheLast) {
  // Changes come at 0, 250 and 500 ms. Each restarts the delay, so the single save lands 750 ms
  // after the third, at 1250 ms, with the last URL.
  auto view = viewOf("B");
  view->setURL(page("/pro-charts?a"));
  advance(250ms);
  view->setURL(page("/pro-charts?b"));
  advance(250ms);
  view->setURL(page("/pro-charts?c"));
  // Running queued work without moving the clock must not apply the URL early.
  executor.runUntilIdle();
  EXPECT_EQ(tabNamed("B").url, page("/pro-charts")) << "not before the delay";

  advance(749ms);
  EXPECT_TRUE(saves.empty());
  // The 750th millisecond after the last change is the first at which the save happens.
  advance(1ms);
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(tabNamed("B").url, page("/pro-charts?c"));
  EXPECT_EQ(saves[0], current());
  // A live URL update changes the tab only and does not stamp the workspace.
  EXPECT_EQ(workspaceNamed("wks_a").updatedAt, Date(1'700'000'000)) << "updatedAt stays";

  // With no further change, the timer does not fire again.
  advance(10s);
  EXPECT_EQ(saves.size(), 1u);
}

TEST_F(TabViewsTest, ChangesOfSeveralTabsShareOneUpdate) {
  // B changes at 0 ms and C at 500 ms. One delay covers both, ending 750 ms after C's change at
  // 1250 ms, and one save carries both URLs.
  controller->openSplit("C");
  viewOf("B")->setURL(page("/pro-charts?x"));
  advance(500ms);
  viewOf("C")->setURL(page("/briefings?y"));
  advance(750ms);
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(tabNamed("B").url, page("/pro-charts?x"));
  EXPECT_EQ(tabNamed("C").url, page("/briefings?y"));
}

// A URL that returns to the stored value before the delay ends leaves nothing to write, so no save
// happens.
TEST_F(TabViewsTest, URLsEqualToTheStoredOnesWriteNothing) {
  auto view = viewOf("B");
  view->setURL(page("/pro-charts?moved"));
  view->setURL(page("/pro-charts"));
  advance(1s);
  EXPECT_TRUE(saves.empty());
}

// A report with no URL is skipped, and the URL reported before it is the one saved.
TEST_F(TabViewsTest, AnAbsentURLIsNoURL) {
  auto view = viewOf("B");
  view->setURL(page("/pro-charts?moved"));
  view->setURL(std::nullopt);
  advance(1s);
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(tabNamed("B").url, page("/pro-charts?moved"));
}

TEST_F(TabViewsTest, AnAddressTheTabCannotLoadAgainIsNeverItsURL) {
  auto view = viewOf("B");
  view->setURL(page("/pro-charts?moved"));
  // A refused scheme a script set, and a page's own blob: address after it.
  view->setURL(URL::parse("nimbaro://stock-detail?ticker=NVDA"));
  view->setURL(URL::parse("blob:" + page("/x").absoluteString()));
  advance(1s);
  // Both later addresses were skipped, so the one save holds the earlier page URL.
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(tabNamed("B").url, page("/pro-charts?moved"));

  // Closed there, the tab reopens at the last address it could load.
  controller->closeTab("B");
  // The reopen record keeps that last loadable address too.
  const auto reopened = controller->reopenClosedTab();
  ASSERT_TRUE(reopened);
  EXPECT_EQ(tabNamed(*reopened).url, page("/pro-charts?moved"));
}

// Each change waits out its own full delay, so returning to the stored URL is a second, separate
// save rather than a no-op.
TEST_F(TabViewsTest, GoingBackToTheFirstURLAfterTheDelayIsStoredAgain) {
  auto view = viewOf("B");
  view->setURL(page("/news"));
  advance(750ms);
  view->setURL(page("/pro-charts"));
  advance(750ms);
  ASSERT_EQ(saves.size(), 2u);
  // tabs[1] is B, the second tab of wks_a.
  EXPECT_EQ(saves[0].workspaces[0].tabs[1].url, page("/news"));
  EXPECT_EQ(saves[1].workspaces[0].tabs[1].url, page("/pro-charts"));
}

// The debounced save carries the live URL, and selectTab then saves again. That last save, fed to
// a new controller, must give B that URL and have B's view load it.
TEST_F(TabViewsTest, TheNextStartRestoresTheURLThePageLastReported) {
  viewOf("B")->setURL(page("/pro-charts?range=5y"));
  advance(750ms);
  controller->selectTab("A");
  const Payload lastSaved = saves.back();

  controller.reset();
  start(lastSaved);
  EXPECT_EQ(tabNamed("B").url, page("/pro-charts?range=5y"));
  auto view = std::dynamic_pointer_cast<FakeWebView>(controller->webView(tabNamed("B")));
  EXPECT_EQ(view->loads.at(0).url, page("/pro-charts?range=5y"));
}

TEST_F(TabViewsTest, LaterSavesCarryTheLiveURLs) {
  viewOf("B")->setURL(page("/pro-charts?range=5y"));
  advance(750ms);
  // Moving A one place right makes B the first tab, and this save, made for another reason, still
  // carries B's live URL.
  controller->moveTab("A", 1);
  EXPECT_EQ(saves.back().workspaces[0].tabs[0].url, page("/pro-charts?range=5y"));
}

// The first URL is recorded and its delay started, then a second URL and a title arrive, and the
// controller is destroyed before the delay ends. No save may follow and no timer may stay pending.
TEST_F(TabViewsTest, AGoneControllerIgnoresPendingWork) {
  auto view = viewOf("B");
  view->setURL(page("/pro-charts?a"));
  executor.runUntilIdle();  // the live URL is recorded and the delay started
  view->setURL(page("/pro-charts?b"));
  view->setTitle("Late");
  controller.reset();
  advance(1s);
  EXPECT_TRUE(saves.empty());
  EXPECT_EQ(executor.pendingTimers(), 0u);
}

// MARK: Titles

TEST_F(TabViewsTest, APageTitleBecomesTheTabsTitleAtOnce) {
  auto view = viewOf("B");
  int published = 0;
  // Counts publishes of the payload from here on.
  auto subscription = controller->payload.onChange([&](const Payload&) { ++published; });

  // The title is cleaned to the text before its separator and applied at once, without the URL
  // delay, giving one publish and one save.
  view->setTitle("Pro Charts — Nimbaro");
  executor.runUntilIdle();
  EXPECT_EQ(tabNamed("B").title, "Pro Charts");
  EXPECT_EQ(published, 1);
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(workspaceNamed("wks_a").updatedAt, Date(1'700'000'000)) << "updatedAt stays";

  // This cleans to the same title as before, so no second publish or save follows.
  view->setTitle("Pro Charts | Nimbaro");  // cleans to the same title
  executor.runUntilIdle();
  EXPECT_EQ(published, 1);
  EXPECT_EQ(saves.size(), 1u);
}

// Titles that clean to nothing (blank, absent or empty) leave the tab's title alone and save
// nothing. Once the user has renamed the tab, page titles no longer replace its name.
TEST_F(TabViewsTest, TitlesThatCleanToNothingAndNamedTabsChangeNothing) {
  auto view = viewOf("B");
  for (const std::optional<std::string>& title :
       {std::optional<std::string>("   "), std::optional<std::string>(std::nullopt),
        std::optional<std::string>("")}) {
    view->setTitle(title);
    executor.runUntilIdle();
  }
  EXPECT_TRUE(saves.empty());
  EXPECT_EQ(tabNamed("B").title, "Title B");

  controller->renameTab("B", "My charts");
  // Clears the rename's save so the check below sees only what the page title caused.
  saves.clear();
  view->setTitle("Something else");
  executor.runUntilIdle();
  EXPECT_EQ(tabNamed("B").title, "My charts");
  EXPECT_TRUE(saves.empty());
}

TEST_F(TabViewsTest, UpdateAutoTitleCutsToFiftyCharacters) {
  // 60 characters are cut to 50. An unknown id changes nothing, so the only save is the first
  // call's.
  controller->updateAutoTitle("C", std::string(60, 'x'));
  EXPECT_EQ(tabNamed("C").title, std::string(50, 'x'));
  controller->updateAutoTitle("tab_gone", "Anything");
  EXPECT_EQ(saves.size(), 1u);
}

}  // namespace
}  // namespace nb::test
