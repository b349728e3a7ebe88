/*
 * Exercises how a coordinator answers a page's requests for a new window, driven through the
 * fixture's fake opener view, its manual executor and the recorded pop-outs, new tabs and
 * externally opened addresses. Blank addresses get a related view served by the same coordinator
 * at once. That view becomes a pop-out window only when the page reports its window features.
 * In-app addresses become tabs or load in the opener, and outside addresses go to the default
 * browser, both after the executor runs. Each request needs a recent user action, and one action
 * opens at most one window.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/log/Logger.hpp"
#include "unit/webparts/CoordinatorFixture.hpp"

namespace nb::test {
namespace {

// Builds a script-style request for a new window, with no user gesture and navigation type other;
// callers set isUserGesture themselves when a case needs it.
NavigationAction newWindow(std::string urlText) {
  NavigationAction a;
  // Parsing must come before the move on the next line, because the move leaves the argument
  // string empty.
  a.url = URL::parse(urlText);
  a.urlText = std::move(urlText);
  a.navigationType = NavigationType::other;
  a.targetsNewWindow = true;
  return a;
}

TEST_F(CoordinatorTest, BlankNewWindowsBecomePopoutsServedByTheSameCoordinator) {
  auto coordinator = makeCoordinator();
  auto opener = makeServedView(coordinator);
  // Each address gets its own user input, because one input opens at most one window.
  for (const char* text : {"", "about:blank", "about:srcdoc"}) {
    opener->simulateUserInput();
    auto popup = opener->requestNewWindow(newWindow(text));
    ASSERT_NE(popup, nullptr) << text;
    // The returned view must also be the newest entry in the opener's relatedViews, not just any
    // non-null view.
    ASSERT_EQ(opener->relatedViews.back(), popup) << "the engine needs a related view";
    EXPECT_EQ(popup->navigationDelegate(), coordinator);
    EXPECT_EQ(popup->uiDelegate(), coordinator);
    EXPECT_EQ(popup->allowsBackForwardNavigationGestures(), WebViewContainer::backForwardSwipe);
    EXPECT_EQ(popup->customUserAgent(), std::string(WebViewContainer::userAgent));
  }
  // A blank pop-up makes no pop-out window yet; that waits for readyToShow with the page's window
  // features.
  EXPECT_TRUE(popouts.empty()) << "the window waits for the page's window features";
  EXPECT_NE(webState.webView(), opener->relatedViews.front()) << "pop-outs are not current";
}

TEST_F(CoordinatorTest, PopoutWindowsTakeTheRequestedOrTheDefaultSize) {
  struct SizeCase {
    WindowFeatures features;
    int width;
    int height;
  };
  // Width and height each fall back on their own, to 1200 and 720, and the first two feature
  // fields never change the size; for example {10, 20, 640, none} gives 640 by 720.
  const SizeCase cases[] = {
      {{}, 1200, 720},
      {{std::nullopt, std::nullopt, 800.0, 500.0}, 800, 500},
      {{10.0, 20.0, 640.0, std::nullopt}, 640, 720},
      {{std::nullopt, std::nullopt, std::nullopt, 300.0}, 1200, 300},
  };
  auto coordinator = makeCoordinator();
  auto opener = makeServedView(coordinator);
  for (const auto& c : cases) {
    opener->simulateUserInput();
    auto popup = opener->requestNewWindow(newWindow("about:blank"));
    FakeWebView::readyToShow(*popup, c.features);
    ASSERT_FALSE(popouts.empty());
    EXPECT_EQ(popouts.back()->width, c.width);
    EXPECT_EQ(popouts.back()->height, c.height);
    EXPECT_EQ(popouts.back()->webView(), popup);
  }
  // No earlier pop-out is dropped, so after four cases the coordinator holds four controllers.
  EXPECT_EQ(coordinator->popoutWindowControllers.size(), std::size(cases));
}

TEST_F(CoordinatorTest, ClosingAPopoutDropsOnlyItsController) {
  auto coordinator = makeCoordinator();
  auto opener = makeServedView(coordinator);
  for (int i = 0; i < 2; ++i) {
    opener->simulateUserInput();
    FakeWebView::readyToShow(*opener->requestNewWindow(newWindow("")), {});
  }
  ASSERT_EQ(coordinator->popoutWindowControllers.size(), 2u);
  popouts[0]->close();
  // Closing does not remove the controller synchronously; the removal is queued and happens only
  // when the executor runs.
  EXPECT_EQ(coordinator->popoutWindowControllers.size(), 2u) << "not inside the window's close";
  executor.runUntilIdle();
  ASSERT_EQ(coordinator->popoutWindowControllers.size(), 1u);
  // The controller left is the second pop-out's, so closing removes the closed window's own
  // controller and not simply the first or last one.
  EXPECT_EQ(coordinator->popoutWindowControllers[0], popouts[1]);
}

TEST_F(CoordinatorTest, APopoutFollowsTheSameNavigationRules) {
  auto coordinator = makeCoordinator();
  auto opener = makeServedView(coordinator);
  opener->simulateUserInput();
  // The cast exposes decideNavigationAction, which only the fake view offers.
  auto popup = std::static_pointer_cast<FakeWebView>(opener->requestNewWindow(newWindow("")));
  NavigationAction click;
  click.url = URL::parse("https://example.org/elsewhere");
  click.urlText = "https://example.org/elsewhere";
  click.navigationType = NavigationType::linkActivated;
  click.isUserGesture = true;
  // A user's click on an outside link inside the pop-up is cancelled there, and the address
  // reaches the default browser once the executor runs, as it would from the opener.
  EXPECT_EQ(popup->decideNavigationAction(click), NavigationActionPolicy::cancel);
  executor.runUntilIdle();
  EXPECT_EQ(openedURLs(), std::vector<std::string>{"https://example.org/elsewhere"});
}

// One row per setting: whether workspaces are on, whether the tab host accepts a new tab, and
// where the address should end up.
struct InAppCase {
  const char* name;
  bool workspaces;
  bool tabAccepted;
  bool expectTab;
  bool expectOpenerLoad;
};

TEST_F(CoordinatorTest, InAppNewWindowsBecomeTabsOrLoadInTheOpener) {
  const InAppCase cases[] = {
      {"workspaces on: a new tab", true, true, true, false},
      {"workspaces off: the opener goes there", false, true, false, true},
      {"workspaces on, no tab could be opened: the opener goes there", true, false, false, true},
  };
  for (const auto& c : cases) {
    workspacesEnabled = c.workspaces;
    newTabsAccepted = c.tabAccepted;
    // The fixture persists across rows, so tabs recorded by the previous row are cleared first.
    newTabs.clear();
    auto coordinator = makeCoordinator();
    auto opener = makeServedView(coordinator);
    const URL target = url("https://nimbaro.app/stock-detail?ticker=NVDA");
    opener->simulateUserInput();
    // An in-app address never yields a pop-up view; the request returns null, and the tab or the
    // opener load is decided only after the executor runs.
    EXPECT_EQ(opener->requestNewWindow(newWindow(target.absoluteString())), nullptr) << c.name;
    EXPECT_TRUE(newTabs.empty() && opener->loads.empty()) << c.name << ": decided later";
    executor.runUntilIdle();
    EXPECT_EQ(newTabs.size(), c.expectTab ? 1u : 0u) << c.name;
    if (c.expectTab) {
      EXPECT_EQ(newTabs[0], target) << c.name;
    }
    ASSERT_EQ(opener->loads.size(), c.expectOpenerLoad ? 1u : 0u) << c.name;
    if (c.expectOpenerLoad) {
      EXPECT_EQ(opener->loads[0].url, target);
      // When the opener loads the address itself, it uses a 60-second timeout.
      EXPECT_EQ(opener->loads[0].timeoutInterval, std::chrono::seconds(60));
    }
    // In-app addresses never reach the default browser, whichever way a row goes.
    EXPECT_TRUE(openedURLs().empty()) << c.name;
  }
}

TEST_F(CoordinatorTest, OutsideNewWindowsOpenInTheDefaultBrowser) {
  auto coordinator = makeCoordinator();
  auto opener = makeServedView(coordinator);
  NavigationAction clicked = newWindow("https://example.org/report");
  clicked.isUserGesture = true;
  opener->simulateUserInput();
  // An outside address returns null and makes neither a related view nor a load in the opener.
  EXPECT_EQ(opener->requestNewWindow(clicked), nullptr);
  executor.runUntilIdle();
  EXPECT_EQ(openedURLs(), std::vector<std::string>{"https://example.org/report"});
  EXPECT_TRUE(opener->relatedViews.empty());
  EXPECT_TRUE(opener->loads.empty());
}

// A click handler that calls window.open a hundred times gets one window, whatever kind the
// requests ask for, and one log line; the next click opens one more.
TEST_F(CoordinatorTest, OneClickOpensAtMostOneTabOrWindow) {
  // With workspaces on, the in-app kind becomes a tab, so each of the three kinds has its own way
  // of opening.
  workspacesEnabled = true;
  const char* kinds[] = {"about:blank", "https://nimbaro.app/news", "https://example.org/ad"};
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    newTabs.clear();
    opened.clear();
    auto coordinator = makeCoordinator();
    auto opener = makeServedView(coordinator);
    // Sums every outcome, pop-up, tab or external open, so the limit is checked across kinds.
    auto openedAnything = [&] {
      return opener->relatedViews.size() + newTabs.size() + openedURLs().size();
    };
    NavigationAction request = newWindow(kind);
    request.isUserGesture = true;  // the engine marks every call of the handler so
    LogCapture log;
    opener->simulateUserInput();
    for (int i = 0; i < 100; ++i) opener->requestNewWindow(request);
    executor.runUntilIdle();
    EXPECT_EQ(openedAnything(), 1u);
    EXPECT_EQ(log.countContaining("one click or key opens at most one tab or window"), 1u);

    // The second click comes a second later, on the same coordinator and view.
    executor.advance(std::chrono::seconds(1));
    opener->simulateUserInput();
    for (int i = 0; i < 100; ++i) opener->requestNewWindow(request);
    executor.runUntilIdle();
    EXPECT_EQ(openedAnything(), 2u) << "a second click, a second window";
    EXPECT_EQ(log.countContaining("one click or key opens at most one tab or window"), 2u);
  }
}

// The user's action lasts a few seconds (a page may prepare what it opens), and a request the
// engine marks as the user's counts once even when the view saw no click (a screen reader's).
TEST_F(CoordinatorTest, AUserActionLastsAFewSecondsAndIsSpentOnce) {
  auto coordinator = makeCoordinator();
  auto opener = makeServedView(coordinator);
  const NavigationAction scripted = newWindow("about:blank");
  NavigationAction marked = scripted;
  marked.isUserGesture = true;

  // A scripted request with no user input behind it gets nothing.
  EXPECT_EQ(opener->requestNewWindow(scripted), nullptr) << "no click, no window";
  opener->simulateUserInput();
  executor.advance(std::chrono::seconds(4));
  // Four seconds after an input still counts, but six seconds does not (next lines), so the window
  // lies between the two.
  EXPECT_NE(opener->requestNewWindow(scripted), nullptr) << "four seconds after a click";
  opener->simulateUserInput();
  executor.advance(std::chrono::seconds(6));
  EXPECT_EQ(opener->requestNewWindow(scripted), nullptr) << "six seconds after it";

  // A request marked as a gesture passes even though the last input is six seconds old.
  EXPECT_NE(opener->requestNewWindow(marked), nullptr);
  // The same marked request at once fails, because the mark counts only once.
  EXPECT_EQ(opener->requestNewWindow(marked), nullptr) << "spent";
  executor.advance(std::chrono::seconds(6));
  // Six seconds later a marked request is accepted again.
  EXPECT_NE(opener->requestNewWindow(marked), nullptr);
}

}  // namespace
}  // namespace nb::test
