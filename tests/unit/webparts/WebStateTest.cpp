/*
 * Tests WebState against a fake web view and three fake windows. A deep link opened with no view
 * waits until a view is attached, then loads once. The state holds the view without owning it. It
 * titles the visible windows from the view's cleaned title: at once when the view is attached, and
 * later through main-queue tasks. It maps section keys to pages or to a dashboard script, and its
 * string adapters hand results over later. The fixture installs a ManualExecutor as the main
 * executor, so queued tasks run only when a test calls runUntilIdle.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/web/WebState.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/web/FakeWebView.hpp"
#include "unit/webparts/CoordinatorFixture.hpp"

namespace nb::test {
namespace {

// Three application windows: the middle one hidden.
struct FakeWindows {
  std::vector<std::string> titles{"one", "two", "three"};
  // The second window starts hidden, so every title check expects it to keep "two" unless a test
  // makes it visible.
  std::vector<bool> visible{true, false, true};
  // Counts every title write, so a test can tell how many windows were retitled and how many
  // times.
  int updates = 0;

  WindowTitleSink sink() {
    // The list is built again on each call, so a change to visible, as one test makes, is seen at
    // the next retitle.
    return {[this] {
      std::vector<WindowTitleSink::Window> out;
      for (std::size_t i = 0; i < titles.size(); ++i) {
        // Indexing std::vector<bool> gives a proxy reference, and the cast turns it into a plain
        // bool for the visibility query.
        out.push_back({[this, i] { return static_cast<bool>(visible[i]); },
                       [this, i](const std::string& t) {
                         titles[i] = t;
                         ++updates;
                       }});
      }
      return out;
    }};
  }
};

class WebStateTest : public testing::Test {
 protected:
  WebStateTest() {
    useTestHosts();
    // The sink is set before any test step, so the first attached view already has windows to
    // title.
    state.setWindowTitleSink(windows.sink());
  }

  // The parse result is dereferenced unchecked, so every URL written in these tests must parse.
  static URL url(const std::string& text) { return *URL::parse(text); }

  ManualExecutor executor;
  // Constructed after executor, so the executor it installs exists first and is torn down last.
  ScopedMainExecutor scoped{executor};
  FakeWindows windows;
  // Declared after windows, so the state, whose sink captures the FakeWindows pointer, is
  // destroyed first.
  WebState state;
};

// Only the newest link is kept, and it is loaded into the first view with a 60 s timeout and the
// protocol's cache policy. Assigning the same view again must not load it a second time.
TEST_F(WebStateTest, APendingDeepLinkLoadsOnceIntoTheFirstAttachedView) {
  state.open(url("nimbaro-test://ignored"));
  state.open(url("https://nimbaro.app/stock-detail?ticker=NVDA"));
  EXPECT_EQ(state.pendingDeepLink(), url("https://nimbaro.app/stock-detail?ticker=NVDA"))
      << "a newer link replaces an older one";
  auto view = FakeWebView::make();
  state.setWebView(view);
  ASSERT_EQ(view->loads.size(), 1u);
  EXPECT_EQ(view->loads[0].url, url("https://nimbaro.app/stock-detail?ticker=NVDA"));
  EXPECT_EQ(view->loads[0].timeoutInterval, std::chrono::seconds(60));
  EXPECT_EQ(view->loads[0].cachePolicy, WebLoadRequest::CachePolicy::useProtocolCachePolicy);
  EXPECT_FALSE(state.pendingDeepLink());
  state.setWebView(view);
  EXPECT_EQ(view->loads.size(), 1u) << "a second assignment loads nothing";
}

TEST_F(WebStateTest, ALinkStaysPendingWhileNoViewIsAttached) {
  state.open(url("https://nimbaro.app/news"));
  state.setWebView(nullptr);
  EXPECT_TRUE(state.pendingDeepLink());
}

TEST_F(WebStateTest, OpenLoadsIntoTheCurrentView) {
  auto view = FakeWebView::make();
  state.setWebView(view);
  state.open(url("https://nimbaro.app/news"));
  ASSERT_EQ(view->loads.size(), 1u);
  EXPECT_EQ(view->loads[0].url, url("https://nimbaro.app/news"));
  EXPECT_FALSE(state.pendingDeepLink());
}

// Dropping the test's only shared_ptr empties state.webView(), so the state does not hold the
// view.
TEST_F(WebStateTest, NeverKeepsTheViewAlive) {
  auto view = FakeWebView::make();
  state.setWebView(view);
  EXPECT_EQ(state.webView(), view);
  view.reset();
  EXPECT_EQ(state.webView(), nullptr);
  state.open(url("https://nimbaro.app/news"));
  EXPECT_TRUE(state.pendingDeepLink()) << "a view that went away counts as none";
}

TEST_F(WebStateTest, TitlesTheVisibleWindowsAfterTheCleanedTitle) {
  struct TitleCase {
    std::optional<std::string> raw;
    std::string shown;
  };
  // A missing, empty or whitespace-only title falls back to the product's name. "Acme — Quotes |
  // Site" keeps only "Acme", and a plain title passes unchanged. Only windows one and three are
  // visible, so those are the only ones written.
  const TitleCase cases[] = {
      {std::nullopt, "Nimbaro"},        {"", "Nimbaro"},        {" \n ", "Nimbaro"},
      {"Acme — Quotes | Site", "Acme"}, {"Signals", "Signals"},
  };
  for (const auto& c : cases) {
    // The titles are reset for each case, so a result left by an earlier case cannot make a later
    // one pass.
    windows.titles = {"one", "two", "three"};
    state.updateWindowTitles(c.raw);
    EXPECT_EQ(windows.titles, (std::vector<std::string>{c.shown, "two", c.shown}))
        << c.raw.value_or("(none)");
  }
}

TEST_F(WebStateTest, AttachingTitlesAtOnceAndFollowsTheViewsTitle) {
  auto view = FakeWebView::make();
  view->setTitle("Portfolio — Nimbaro");
  state.setWebView(view);
  EXPECT_EQ(windows.titles[0], "Portfolio");
  view->setTitle("Watchlist | Nimbaro");
  // The new title only arrives through a queued task, so the window keeps the old title until the
  // executor runs.
  EXPECT_EQ(windows.titles[0], "Portfolio") << "follows from a main-queue task";
  executor.runUntilIdle();
  EXPECT_EQ(windows.titles[0], "Watchlist");
  view->setTitle(std::nullopt);
  executor.runUntilIdle();
  EXPECT_EQ(windows.titles[0], "Nimbaro");
}

TEST_F(WebStateTest, EveryAssignmentAttachesAgain) {
  auto view = FakeWebView::make();
  state.setWebView(view);
  // Updates counted after the first attach, so only the effect of the second assignment is
  // measured.
  const int after = windows.updates;
  state.setWebView(view);
  EXPECT_EQ(windows.updates, after + 2) << "two visible windows titled again";
  view->setTitle("Once");
  executor.runUntilIdle();
  // One title change adds 2 writes, one per visible window. 4 more would mean the view is observed
  // twice.
  EXPECT_EQ(windows.updates, after + 4) << "one observation, not two";
}

TEST_F(WebStateTest, ANewViewStopsTitleUpdatesFromTheOldOne) {
  auto first = FakeWebView::make();
  auto second = FakeWebView::make();
  state.setWebView(first);
  // Its task is queued before the second view is attached, so attaching must make that queued
  // update a no-op.
  first->setTitle("Queued — old");  // its update is already on its way
  second->setTitle("Second");
  state.setWebView(second);
  executor.runUntilIdle();
  EXPECT_EQ(windows.titles[0], "Second");
  first->setTitle("Later — old");
  executor.runUntilIdle();
  EXPECT_EQ(windows.titles[0], "Second");
}

TEST_F(WebStateTest, RetitlingGivesAWindowShownLaterThePageAsItIsNow) {
  state.retitleWindows();
  EXPECT_EQ(windows.titles, (std::vector<std::string>{"Nimbaro", "two", "Nimbaro"}))
      << "no view: the product's name";
  auto view = FakeWebView::make();
  view->setTitle("News — Nimbaro");
  state.setWebView(view);
  executor.runUntilIdle();
  // Makes the second window visible without retitling it, so only the explicit retitle can bring
  // it up to date.
  windows.visible[1] = true;  // shown after the page's title came
  state.retitleWindows();
  EXPECT_EQ(windows.titles, (std::vector<std::string>{"News", "News", "News"}));
}

TEST_F(WebStateTest, KnowsTheSectionsWithPagesOfTheirOwn) {
  // Keys must match exactly: a different case, an empty key or an unknown key gives no path.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"daytrade", "/daytradesignals"},  {"swingtrade", "/swingtradesignals"},
      {"longterm", "/longterm-signals"}, {"intelligence", "/intelligence"},
      {"procharts", "/pro-charts"},      {"news", "/news"},
      {"briefings", "/briefings"},       {"market", std::nullopt},
      {"DayTrade", std::nullopt},        {"", std::nullopt},
  };
  for (const auto& [key, path] : cases) EXPECT_EQ(WebState::dashboardPath(key), path) << key;
}

TEST_F(WebStateTest, SwitchTabLoadsASectionPageOrAsksTheDashboard) {
  auto view = FakeWebView::make();
  state.setWebView(view);

  // A key with a page of its own loads that page and runs no script.
  state.switchTab("daytrade");
  ASSERT_EQ(view->loads.size(), 1u);
  EXPECT_EQ(view->loads[0].url, url("https://nimbaro.app/daytradesignals"));
  EXPECT_TRUE(view->evaluations.empty());

  state.switchTab("market");
  ASSERT_EQ(view->evaluations.size(), 1u);
  EXPECT_EQ(view->evaluations[0].script, WebState::sectionSwitchScript("market"));
  // The switch script is run without a completion handler.
  EXPECT_FALSE(view->evaluations[0].hasCompletion);
  const std::string& script = view->evaluations[0].script;
  EXPECT_NE(script.find("\"market\""), std::string::npos);
  EXPECT_NE(script.find("'/stock-universe-dashboard?tab='"), std::string::npos);
  EXPECT_NE(script.find("'nb-mac-switch-tab'"), std::string::npos);

  // The apostrophe is dropped before the script is built, so the result equals the script for
  // "its", and nothing is loaded.
  state.switchTab("it's");
  ASSERT_EQ(view->evaluations.size(), 2u);
  EXPECT_EQ(view->evaluations[1].script, WebState::sectionSwitchScript("its"));
  EXPECT_EQ(view->loads.size(), 1u);
}

TEST_F(WebStateTest, SwitchTabWithoutAViewDoesNothing) {
  state.switchTab("daytrade");
  state.switchTab("market");
  // With no view, switching neither loads nor leaves a link pending.
  EXPECT_FALSE(state.pendingDeepLink());
}

struct DeliverCase {
  const char* name;
  // The evaluation's outcome: a value, or an error message, or neither.
  std::optional<JSValue> result;
  std::optional<std::string> error;
  // The expected value from deliverString; 209's field is the expected value from
  // deliverUppercased.
  std::optional<std::string> asIs;
  std::optional<std::string> upper;
};

TEST_F(WebStateTest, AdaptersHandStringsToTheCallbackLater) {
  const DeliverCase cases[] = {
      {"string", JSValue::string("aapl"), std::nullopt, "aapl", "AAPL"},
      {"full case mapping", JSValue::string("straße"), std::nullopt, "straße", "STRASSE"},
      {"number", JSValue::number(3), std::nullopt, std::nullopt, std::nullopt},
      {"null", JSValue::null(), std::nullopt, std::nullopt, std::nullopt},
      {"no result", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"error", std::nullopt, "ReferenceError", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<std::optional<std::string>> got;
    WebState::deliverString(c.result, c.error, [&](auto v) { got.push_back(v); });
    WebState::deliverUppercased(c.result, c.error, [&](auto v) { got.push_back(v); });
    EXPECT_TRUE(got.empty()) << c.name << ": never inside the adapter";
    // Both callbacks run only here, in call order, so got[0] is the plain adapter's value and
    // got[1] the uppercased one.
    executor.runUntilIdle();
    ASSERT_EQ(got.size(), 2u) << c.name;
    EXPECT_EQ(got[0], c.asIs) << c.name;
    EXPECT_EQ(got[1], c.upper) << c.name;
  }
}

}  // namespace
}  // namespace nb::test
