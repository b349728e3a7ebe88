/*
 * Tests WidgetTimelineController on a virtual clock. On start it shows the provider's placeholder
 * at once. It hands the snapshot and timeline requests to a job runner supplied by the test, and
 * shows their answers on the main executor. After that it shows each timeline entry when its date
 * comes and asks for the next timeline as the reload policy says. The fixture queues jobs in
 * pending, so a test chooses when the "worker" runs. FakeProvider stamps its entries with the
 * executor's clock, so advancing the clock is the only way time passes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/async/ManualExecutor.hpp"
#include "platform/widgethost/WidgetTimelineController.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;

// The virtual clock's start, in seconds since 1970.
constexpr double kStart = 1'750'000'000;
// More jobs than this at one instant of the virtual clock, and the controller is taken to spin.
constexpr std::size_t kMostJobsAtOneInstant = 1000;

struct Entry final : TimelineEntry {
  Entry(const char* name, Date d) : name(name), at(d) {}
  Date date() const override { return at; }
  // Lets a test see which answer is on screen.
  std::string name;
  Date at;
};

// A provider whose answers the test sets; counts its calls. Timelines are built from the
// executor's clock, as a provider reads the wall clock.
class FakeProvider final : public TimelineProvider {
 public:
  explicit FakeProvider(Executor& executor) : executor_(executor) {}

  TimelineEntryPtr placeholder(const TimelineProviderContext&) const override {
    return std::make_shared<Entry>("placeholder", now());
  }
  void getSnapshot(const TimelineProviderContext&,
                   const std::function<void(TimelineEntryPtr)>& completion) const override {
    ++snapshots;
    completion(std::make_shared<Entry>("snapshot", now()));
  }
  void getTimeline(const TimelineProviderContext&,
                   const std::function<void(Timeline)>& completion) const override {
    ++timelines;
    completion(makeTimeline(now()));
  }

  // Reads the executor's virtual clock, so dates follow advance() and not real time.
  Date now() const { return Date(executor_.wallClockSeconds()); }

  // By default: one entry dated now, and a reload 900 s later. Tests replace this to try other
  // policies.
  std::function<Timeline(Date)> makeTimeline = [](Date now) {
    return Timeline{{std::make_shared<Entry>("timeline", now)},
                    TimelineReloadPolicy::afterDate(now.addingTimeInterval(900))};
  };
  // Mutable, because the provider's overrides are const but must count their calls.
  mutable int snapshots = 0;
  mutable int timelines = 0;

 private:
  Executor& executor_;
};

class WidgetTimelineControllerTest : public testing::Test {
 protected:
  ManualExecutor executor{kStart};
  ScopedMainExecutor installed{executor};
  FakeProvider provider{executor};
  std::vector<std::string> shown;
  // Provider calls are queued and run when the test says, as a worker thread would.
  std::vector<std::function<void()>> pending;

  std::shared_ptr<WidgetTimelineController> make() {
    // The display callback casts every entry to Entry, which holds only because every entry here
    // comes from FakeProvider.
    return WidgetTimelineController::make(
        executor, provider, {}, [this](std::function<void()> job) { pending.push_back(job); },
        [this](const TimelineEntryPtr& e) { shown.push_back(static_cast<const Entry&>(*e).name); });
  }
  // Loops because running one job and the executor can queue the next one, as the snapshot answer
  // leads to the timeline request.
  void runProviders() {
    while (!pending.empty()) {
      // Jobs queued while this batch runs land in a fresh pending and run in the next round.
      auto jobs = std::move(pending);
      pending.clear();
      for (auto& job : jobs) job();
      executor.runUntilIdle();
    }
  }
};

TEST_F(WidgetTimelineControllerTest, PlaceholderAtOnceThenSnapshotThenTimeline) {
  auto controller = make();
  controller->start();
  EXPECT_EQ(shown, (std::vector<std::string>{"placeholder"}));
  EXPECT_EQ(provider.snapshots, 0);  // not on the main thread
  runProviders();
  // The controller shows the snapshot, then asks for the timeline.
  EXPECT_EQ(shown, (std::vector<std::string>{"placeholder", "snapshot", "timeline"}));
  EXPECT_EQ(provider.timelines, 1);
  EXPECT_EQ(controller->nextReloadDate(), Date(kStart + 900));
}

TEST_F(WidgetTimelineControllerTest, AsksAgainAtTheReloadDateNotBefore) {
  auto controller = make();
  controller->start();
  runProviders();
  // One second before the reload date, no request has been made.
  executor.advance(899s);
  EXPECT_TRUE(pending.empty());
  executor.advance(1s);
  ASSERT_EQ(pending.size(), 1u);
  runProviders();
  EXPECT_EQ(provider.timelines, 2);
  // A reload asks for the timeline only, so the snapshot count stays at 1.
  EXPECT_EQ(provider.snapshots, 1);
  EXPECT_EQ(controller->nextReloadDate(), Date(kStart + 1800));
}

TEST_F(WidgetTimelineControllerTest, ShowsEachEntryWhenItsDateComesAndReloadsAtTheEnd) {
  provider.makeTimeline = [](Date now) {
    // The entries are given out of date order. "now" is shown first and "later" at +60 s, and with
    // an end-of-timeline policy, showing the last entry triggers the next request.
    return Timeline{{std::make_shared<Entry>("later", now.addingTimeInterval(60)),
                     std::make_shared<Entry>("now", now)},
                    TimelineReloadPolicy::atEndOfTimeline()};
  };
  auto controller = make();
  controller->start();
  runProviders();
  EXPECT_EQ(shown.back(), "now");
  executor.advance(59s);
  EXPECT_EQ(shown.back(), "now");
  executor.advance(1s);
  EXPECT_EQ(shown.back(), "later");
  ASSERT_EQ(pending.size(), 1u);  // the end of the timeline asks for the next one
}

TEST_F(WidgetTimelineControllerTest, NeverPolicySetsNoTimer) {
  provider.makeTimeline = [](Date now) {
    return Timeline{{std::make_shared<Entry>("only", now)}, TimelineReloadPolicy::neverReload()};
  };
  auto controller = make();
  controller->start();
  runProviders();
  EXPECT_FALSE(controller->nextReloadDate());
  executor.advance(std::chrono::hours(48));
  EXPECT_TRUE(pending.empty());
}

TEST_F(WidgetTimelineControllerTest, ReloadDateInThePastWaitsAMinuteInsteadOfSpinning) {
  // The reload date is already 10 s past when the answer arrives, so the controller waits 60 s
  // after it instead of asking again at once.
  provider.makeTimeline = [](Date now) {
    return Timeline{{std::make_shared<Entry>("t", now)},
                    TimelineReloadPolicy::afterDate(now.addingTimeInterval(-10))};
  };
  auto controller = make();
  controller->start();
  runProviders();
  EXPECT_EQ(provider.timelines, 1);
  executor.advance(59s);
  EXPECT_TRUE(pending.empty());
  executor.advance(1s);
  EXPECT_EQ(pending.size(), 1u);
}

TEST_F(WidgetTimelineControllerTest, FarReloadDateIsReachedThroughDailyTimers) {
  provider.makeTimeline = [](Date now) {
    // A reload 3 days and 5 s away. Nothing is asked at 72 h, and the request comes exactly 5 s
    // later.
    return Timeline{{std::make_shared<Entry>("t", now)},
                    TimelineReloadPolicy::afterDate(now.addingTimeInterval(3 * 86400 + 5))};
  };
  auto controller = make();
  controller->start();
  runProviders();
  executor.advance(std::chrono::hours(72));
  EXPECT_TRUE(pending.empty());
  executor.advance(5s);
  EXPECT_EQ(pending.size(), 1u);
}

TEST_F(WidgetTimelineControllerTest, AnswersAfterStopOrAfterTheControllerIsGoneAreDropped) {
  auto controller = make();
  controller->start();
  // Stopped before the provider's jobs run, so their answers must not reach the screen.
  controller->stop();
  runProviders();
  EXPECT_EQ(shown, (std::vector<std::string>{"placeholder"}));

  auto other = make();
  other->start();
  // The jobs still run after the controller is gone. Only the second placeholder gets shown.
  other.reset();
  runProviders();  // must not touch the destroyed controller
  EXPECT_EQ(shown.size(), 2u);
}

// The extension's dates are not trusted: one that is not finite or lies outside the years 0001
// to 9999 counts as none. An entry without a date is current at once; a reload without one is
// left to the host; nothing spins, and no timeline is asked for sooner than a minute after the
// last one came.
TEST(WidgetTimelineControllerDates, UntrustedDatesCountAsNone) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double year10000 = 253402300800;  // seconds since 1970
  using Kind = TimelineReloadPolicy::Kind;
  struct Case {
    const char* name;
    std::vector<double> entries;  // each entry's date, seconds from now
    Kind policy;
    double reload;                   // the policy's date, seconds from now
    std::optional<double> reloadIn;  // when the host asks again, seconds from now
  };
  // Offset from kStart to the first second of the year 10000.
  const double toYear10000 = year10000 - kStart;
  // "reload in 10 s" gives 60, the minimum interval after a timeline arrives. In "end at the
  // latest trusted date", the infinite and NaN dates are ignored, so the last trusted entry at 600
  // sets the reload.
  const Case cases[] = {
      {"entry at infinity", {inf}, Kind::after, 900, 900},
      {"entry at minus infinity", {-inf}, Kind::after, 900, 900},
      {"entry at NaN", {nan}, Kind::after, 900, 900},
      {"entry in the year 10000", {toYear10000}, Kind::after, 900, 900},
      {"entry before the year 1", {-kStart - 62135596801.0}, Kind::after, 900, 900},
      {"reload at NaN", {0}, Kind::after, nan, std::nullopt},
      {"reload at infinity", {0}, Kind::after, inf, std::nullopt},
      {"reload at minus infinity", {0}, Kind::after, -inf, std::nullopt},
      {"reload in the year 10000", {0}, Kind::after, toYear10000, std::nullopt},
      {"reload in the last second of 9999", {0}, Kind::after, toYear10000 - 1, toYear10000 - 1},
      {"reload in 10 s", {0}, Kind::after, 10, 60},
      {"end of a timeline at infinity", {inf}, Kind::atEnd, 0, std::nullopt},
      {"end at the latest trusted date", {30, inf, 600, nan}, Kind::atEnd, 0, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nb::ManualExecutor clock(kStart);
    // advance returns false once more jobs than this run at one instant, which the checks below
    // treat as spinning.
    clock.setSpinLimit(kMostJobsAtOneInstant);
    ScopedMainExecutor installed(clock);
    FakeProvider provider(clock);
    provider.makeTimeline = [&c](Date now) {
      Timeline t;
      for (std::size_t i = 0; i < c.entries.size(); ++i) {
        t.entries.push_back(std::make_shared<Entry>(i == 0 ? "first" : "other",
                                                    now.addingTimeInterval(c.entries[i])));
      }
      t.policy = {c.policy, now.addingTimeInterval(c.reload)};
      return t;
    };
    std::vector<std::string> shown;
    auto controller = WidgetTimelineController::make(
        clock, provider, {}, [](std::function<void()> job) { job(); },
        [&](const TimelineEntryPtr& e) { shown.push_back(static_cast<const Entry&>(*e).name); });
    controller->start();
    // Advancing by zero runs every task due now, which shows the timeline's first answer.
    if (!clock.advance(nb::Duration::zero())) {
      ADD_FAILURE() << "spins";
      continue;
    }
    EXPECT_EQ(provider.timelines, 1);
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back(), "placeholder");
    if (c.reloadIn) {
      ASSERT_TRUE(controller->nextReloadDate());
      EXPECT_EQ(controller->nextReloadDate()->timeIntervalSince1970(), kStart + *c.reloadIn);
    } else {
      EXPECT_FALSE(controller->nextReloadDate());
    }
    // An hour on: at most one timeline a minute.
    if (!clock.advance(std::chrono::hours(1))) {
      ADD_FAILURE() << "spins later";
      continue;
    }
    // An hour is 60 minutes, so at most one timeline a minute gives 60 more on top of the first
    // one.
    EXPECT_LE(provider.timelines, 61);
    if (!c.reloadIn) {
      // Without a reload date, no further timeline is ever asked for.
      EXPECT_EQ(provider.timelines, 1);
    }
    // Stopped before the case's clock and provider go out of scope.
    controller->stop();
  }
}

}  // namespace
}  // namespace nb
