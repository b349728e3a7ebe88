// The widget host's timeline controller does not trust the dates an extension gives it:
// whatever the entries' dates and the reload date, nothing spins, no timeline is asked for
// sooner than a minute after the last one came, and the entry shown is one of the timeline's.
//
// Input: text lines. The first is the reload policy, "after SECONDS", "atEnd" or "never"; each
// further line is an entry's date. SECONDS are from the moment the timeline is made, as the C
// library reads them ("inf", "nan", "1e400" and hexadecimal included).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzTarget.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/widgethost/WidgetTimelineController.hpp"

namespace {

using nb::Date;
using nb::Timeline;
using nb::TimelineEntryPtr;
using nb::TimelineReloadPolicy;

constexpr double kStart = 1'750'000'000;
// More jobs than this at one instant of the virtual clock, and the controller is taken to spin.
constexpr std::size_t kMostJobsAtOneInstant = 1000;
constexpr std::size_t kMostEntries = 64;

struct Entry final : nb::TimelineEntry {
  explicit Entry(Date d) : at(d) {}
  Date date() const override { return at; }
  Date at;
};

double seconds(std::string_view text) {
  const std::string copy(text);
  return std::strtod(copy.c_str(), nullptr);
}

struct Recipe {
  TimelineReloadPolicy::Kind policy = TimelineReloadPolicy::Kind::never;
  double reload = 0;
  std::vector<double> entries;
};

Recipe read(std::string_view input) {
  nb::fuzz::Input in(input);
  Recipe r;
  const std::string_view first = in.until('\n');
  if (first.starts_with("after")) {
    r.policy = TimelineReloadPolicy::Kind::after;
    r.reload = seconds(first.substr(5));
  } else if (first.starts_with("atEnd")) {
    r.policy = TimelineReloadPolicy::Kind::atEnd;
  }
  while (!in.empty() && r.entries.size() < kMostEntries)
    r.entries.push_back(seconds(in.until('\n')));
  return r;
}

// Builds each timeline afresh from the clock, as an extension's provider does.
class Provider final : public nb::TimelineProvider {
 public:
  Provider(const Recipe& recipe, nb::Executor& clock) : recipe_(recipe), clock_(clock) {}

  TimelineEntryPtr placeholder(const nb::TimelineProviderContext&) const override {
    return std::make_shared<Entry>(now());
  }
  void getSnapshot(const nb::TimelineProviderContext&,
                   const std::function<void(TimelineEntryPtr)>& completion) const override {
    completion(std::make_shared<Entry>(now()));
  }
  void getTimeline(const nb::TimelineProviderContext&,
                   const std::function<void(Timeline)>& completion) const override {
    asked.push_back(clock_.wallClockSeconds());
    Timeline t;
    for (double offset : recipe_.entries) {
      t.entries.push_back(std::make_shared<Entry>(now().addingTimeInterval(offset)));
    }
    t.policy = {recipe_.policy, now().addingTimeInterval(recipe_.reload)};
    last = t.entries;
    completion(std::move(t));
  }

  mutable std::vector<double> asked;           // when each timeline was asked for
  mutable std::vector<TimelineEntryPtr> last;  // the entries of the last timeline

 private:
  Date now() const { return Date(clock_.wallClockSeconds()); }

  const Recipe& recipe_;
  nb::Executor& clock_;
};

}  // namespace

NB_FUZZ_TARGET(widget_timelines) {
  using nb::fuzz::escaped;
  const Recipe recipe = read(input);
  nb::ManualExecutor clock(kStart);
  clock.setSpinLimit(kMostJobsAtOneInstant);
  nb::ScopedMainExecutor installed(clock);
  Provider provider(recipe, clock);
  auto controller = nb::WidgetTimelineController::make(
      clock, provider, {}, [](std::function<void()> job) { job(); },
      [](const TimelineEntryPtr&) {});
  controller->start();

  const auto check = [&](const char* when) {
    const std::string where = std::string(when) + ": " + escaped(input);
    if (!provider.last.empty()) {
      NB_FUZZ_EXPECT(std::find(provider.last.begin(), provider.last.end(),
                               controller->shownEntry()) != provider.last.end(),
                     "the entry shown is none of the timeline's, " + where);
    }
    if (const std::optional<Date> reload = controller->nextReloadDate()) {
      NB_FUZZ_EXPECT(nb::WidgetTimelineController::trustedDate(*reload).has_value(),
                     "reload at an untrusted date, " + where);
      NB_FUZZ_EXPECT(reload->timeIntervalSince1970() >= clock.wallClockSeconds(),
                     "reload in the past, " + where);
    }
  };
  NB_FUZZ_EXPECT(clock.advance(nb::Duration::zero()), "spins at the start: " + escaped(input));
  NB_FUZZ_EXPECT(provider.asked.size() == 1, escaped(input));
  check("at the start");
  for (int hour = 0; hour < 6; ++hour) {
    NB_FUZZ_EXPECT(clock.advance(std::chrono::hours(1)), "spins: " + escaped(input));
    check("an hour on");
  }
  for (std::size_t i = 1; i < provider.asked.size(); ++i) {
    NB_FUZZ_EXPECT(
        provider.asked[i] - provider.asked[i - 1] >= nb::WidgetTimelineController::kShortestReload,
        "timelines asked for " + std::to_string(provider.asked[i] - provider.asked[i - 1]) +
            " s apart: " + escaped(input));
  }
  controller->stop();
}
