/*
 * Feeds the daily-brief widget: the placeholder shows a sample brief, while the snapshot and
 * timeline show the stored brief, or none. The timeline holds a single entry and asks to be
 * reloaded at the next 06:30 UTC.
 */
#include "NimbaroWidgets/DailyBriefTimelineProvider.hpp"

#include <cmath>

#include "Nimbaro/shared/AppGroupContainer.hpp"

namespace nb {

DailyBrief DailyBriefTimelineProvider::sampleBrief(Date now) {
  return DailyBrief{
      .ticker = "NVDA",
      .companyName = "NVIDIA",
      .summary =
          "Momentum continues with options flow signaling continuation through earnings; "
          "macro tailwind from softening rates remains supportive.",
      .signal = "Buy",
      .score = 78,
      .generatedAt = now,
  };
}

Date DailyBriefTimelineProvider::nextRefreshDate(Date now) {
  constexpr double kDay = 86400;
  // 6 × 3600 + 30 × 60 = 23400 seconds past midnight, which is 06:30.
  constexpr double kAt = 6 * 3600 + 30 * 60;
  const double t = now.timeIntervalSince1970();
  // A time beyond any calendar has no day to take the hour from: ask again in an hour.
  if (!std::isfinite(t) || std::fabs(t) > 1e15) return now.addingTimeInterval(3600);
  // UTC has no daylight saving, so the day starts at a whole multiple of 86400 seconds.
  const Date candidate(std::floor(t / kDay) * kDay + kAt);
  // At 05:00 the refresh is 06:30 the same day. At 10:00, or exactly 06:30, it is 06:30 the next
  // day.
  if (candidate > now) return candidate;
  return candidate.addingTimeInterval(kDay);
}

Date DailyBriefTimelineProvider::nextRefreshDate() {
  return nextRefreshDate(Date::now());
}

TimelineEntryPtr DailyBriefTimelineProvider::placeholder(const TimelineProviderContext&) const {
  const Date now = Date::now();
  return std::make_shared<const DailyBriefEntry>(now, sampleBrief(now));
}

std::shared_ptr<const DailyBriefEntry> DailyBriefTimelineProvider::currentEntry() {
  const Date date = Date::now();
  // An empty optional from read gives the widget its empty state.
  return std::make_shared<const DailyBriefEntry>(
      date, AppGroupContainer::read<DailyBrief>(DailyBrief::kKey));
}

void DailyBriefTimelineProvider::getSnapshot(
    const TimelineProviderContext&, const std::function<void(TimelineEntryPtr)>& completion) const {
  completion(currentEntry());
}

void DailyBriefTimelineProvider::getTimeline(
    const TimelineProviderContext&, const std::function<void(Timeline)>& completion) const {
  TimelineEntryPtr entry = currentEntry();
  // The entry is moved into the timeline, which is handed to completion.
  completion(Timeline{{std::move(entry)}, TimelineReloadPolicy::afterDate(nextRefreshDate())});
}

}  // namespace nb
