// What a dashboard view does when its web process ends: reload once (now when shown, on
// showing otherwise), and never in a loop.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "Nimbaro/web/WebProcessRecovery.hpp"
#include "Nimbaro/web/WebViewContainer.hpp"
#include "platform/log/Logger.hpp"
#include "unit/webparts/CoordinatorFixture.hpp"

namespace nb::test {
namespace {

using State = WebProcessRecovery::State;
using namespace std::chrono_literals;

class WebProcessRecoveryTest : public CoordinatorTest {
 protected:
  WebProcessRecoveryTest() {
    made_ = WebViewContainer::makeWebView(url("https://nimbaro.app/stock-universe-dashboard"),
                                          makeCoordinator());
    view = std::static_pointer_cast<FakeWebView>(made_.webView);
    recovery = WebViewContainer::processRecovery(*view);
  }

  std::shared_ptr<std::vector<std::shared_ptr<FakeWebView>>> made =
      std::make_shared<std::vector<std::shared_ptr<FakeWebView>>>();
  WebView::ScopedFactory fakes{FakeWebView::factory(made)};
  WebViewContainer::MadeWebView made_;
  std::shared_ptr<FakeWebView> view;
  std::shared_ptr<WebProcessRecovery> recovery;
  LogCapture log;
};

TEST_F(WebProcessRecoveryTest, EveryFactoryViewHasItsOwnRecovery) {
  ASSERT_TRUE(recovery);
  EXPECT_TRUE(recovery->watches(*view));
  auto other = FakeWebView::make();
  EXPECT_EQ(WebViewContainer::processRecovery(*other), nullptr) << "not made by the factory";
}

// Each case: when the process ends (seconds after the previous end) and whether the view is
// on screen then; what follows.
TEST_F(WebProcessRecoveryTest, AShownPageReloadsOnceAndASecondEndWithinAMinuteStops) {
  struct Step {
    std::chrono::seconds after;
    WebProcessTermination reason;
    State state;
    int reloads;
    const char* logged;
  };
  const std::vector<Step> steps = {
      {0s, WebProcessTermination::crashed, State::running, 1, "crashed; reloading the page"},
      {61s, WebProcessTermination::exceededMemoryLimit, State::running, 2,
       "exceeded its memory limit; reloading"},
      {59s, WebProcessTermination::crashed, State::stopped, 2, "again within a minute"},
  };
  recovery->setShown(true);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.logged);
    executor.advance(s.after);
    log.clear();
    view->terminateWebProcess(s.reason);
    EXPECT_EQ(recovery->state.get(), s.state);
    EXPECT_EQ(view->reloadCount, s.reloads);
    EXPECT_EQ(recovery->lastTermination(), s.reason);
    EXPECT_EQ(log.countContaining(s.logged), 1u);
    EXPECT_EQ(log.countContaining("https://nimbaro.app/stock-universe-dashboard"), 1u);
  }
  // Only the user's Reload loads the page again; showing the tab again does not.
  recovery->setShown(false);
  recovery->setShown(true);
  EXPECT_EQ(view->reloadCount, 2);
  const std::size_t loads = view->loads.size();
  recovery->reloadByUser();
  ASSERT_EQ(view->loads.size(), loads + 1) << "loaded again by its address";
  EXPECT_EQ(view->loads.back().url.absoluteString(),
            "https://nimbaro.app/stock-universe-dashboard");
  EXPECT_EQ(recovery->state.get(), State::running);
}

TEST_F(WebProcessRecoveryTest, APageInTheBackgroundReloadsWhenItIsShown) {
  view->terminateWebProcess(WebProcessTermination::terminatedByClient);
  EXPECT_EQ(recovery->state.get(), State::reloadWhenShown);
  EXPECT_EQ(view->reloadCount, 0);
  EXPECT_EQ(
      log.countContaining("was ended by the application; the page reloads when its tab is shown"),
      1u);
  const std::size_t loads = view->loads.size();
  recovery->setShown(true);
  EXPECT_EQ(view->loads.size(), loads + 1);
  EXPECT_EQ(recovery->state.get(), State::running);
  // Shown by two hosts for a moment (a tab moving into the split view): still shown while
  // one of them shows it.
  recovery->setShown(true);
  recovery->setShown(false);
  EXPECT_TRUE(recovery->isShown());
  recovery->setShown(false);
  EXPECT_FALSE(recovery->isShown());
  // Ending again within the minute in the background: the message waits for the tab.
  executor.advance(10s);
  view->terminateWebProcess(WebProcessTermination::crashed);
  EXPECT_EQ(recovery->state.get(), State::stopped);
  recovery->setShown(true);
  EXPECT_EQ(view->loads.size(), loads + 1);
}

// On a busy machine the new process may take longer than the minute to bring the page back:
// the minute then counts from the page being back.
TEST_F(WebProcessRecoveryTest, TheMinuteCountsFromThePageBeingBack) {
  recovery->setShown(true);
  view->terminateWebProcess(WebProcessTermination::crashed);
  EXPECT_EQ(view->reloadCount, 1);
  view->setLoading(true);
  executor.advance(90s);
  view->setLoading(false);  // back, 90 s after the end
  executor.advance(20s);
  view->terminateWebProcess(WebProcessTermination::crashed);
  EXPECT_EQ(recovery->state.get(), State::stopped);
  EXPECT_EQ(view->reloadCount, 1);
}

// A pop-out window shares the page's process: it reloads once too, and not in a loop.
TEST_F(WebProcessRecoveryTest, APopOutReloadsOnceAndNotInALoop) {
  auto coordinator = makeCoordinator();
  auto opener = makeServedView(coordinator);
  auto popout = FakeWebView::make();
  popout->setNavigationDelegate(coordinator);
  popout->setURL(url("https://nimbaro.app/stock-detail?ticker=NVDA"));
  popout->terminateWebProcess(WebProcessTermination::crashed);
  EXPECT_EQ(popout->reloadCount, 1);
  popout->terminateWebProcess(WebProcessTermination::crashed);
  EXPECT_EQ(popout->reloadCount, 1);
  EXPECT_EQ(log.countContaining("again within a minute"), 1u);
}

}  // namespace
}  // namespace nb::test
