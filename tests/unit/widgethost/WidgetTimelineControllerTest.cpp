#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/async/ManualExecutor.hpp"
#include "platform/widgethost/WidgetTimelineController.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;

constexpr double kStart = 1'750'000'000;

struct Entry final : TimelineEntry {
  Entry(const char* name, Date d) : name(name), at(d) {}
  Date date() const override { return at; }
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

  Date now() const { return Date(executor_.wallClockSeconds()); }

  std::function<Timeline(Date)> makeTimeline = [](Date now) {
    return Timeline{{std::make_shared<Entry>("timeline", now)},
                    TimelineReloadPolicy::afterDate(now.addingTimeInterval(900))};
  };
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
    return WidgetTimelineController::make(
        executor, provider, {}, [this](std::function<void()> job) { pending.push_back(job); },
        [this](const TimelineEntryPtr& e) { shown.push_back(static_cast<const Entry&>(*e).name); });
  }
  void runProviders() {
    while (!pending.empty()) {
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
  EXPECT_EQ(shown, (std::vector<std::string>{"placeholder", "snapshot", "timeline"}));
  EXPECT_EQ(provider.timelines, 1);
  EXPECT_EQ(controller->nextReloadDate(), Date(kStart + 900));
}

TEST_F(WidgetTimelineControllerTest, AsksAgainAtTheReloadDateNotBefore) {
  auto controller = make();
  controller->start();
  runProviders();
  executor.advance(899s);
  EXPECT_TRUE(pending.empty());
  executor.advance(1s);
  ASSERT_EQ(pending.size(), 1u);
  runProviders();
  EXPECT_EQ(provider.timelines, 2);
  EXPECT_EQ(provider.snapshots, 1);
  EXPECT_EQ(controller->nextReloadDate(), Date(kStart + 1800));
}

TEST_F(WidgetTimelineControllerTest, ShowsEachEntryWhenItsDateComesAndReloadsAtTheEnd) {
  provider.makeTimeline = [](Date now) {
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
  controller->stop();
  runProviders();
  EXPECT_EQ(shown, (std::vector<std::string>{"placeholder"}));

  auto other = make();
  other->start();
  other.reset();
  runProviders();  // must not touch the destroyed controller
  EXPECT_EQ(shown.size(), 2u);
}

}  // namespace
}  // namespace nb
