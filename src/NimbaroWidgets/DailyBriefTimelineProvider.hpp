#pragma once

#include <memory>

#include "NimbaroWidgets/DailyBrief.hpp"
#include "NimbaroWidgets/DailyBriefEntry.hpp"
#include "platform/widgethost/TimelineProvider.hpp"

namespace nb {

// The daily brief's data: the stored brief (none: the empty state), read afresh at every call;
// a new timeline at the next 06:30 UTC. Keeps nothing between calls; safe from any thread.
class DailyBriefTimelineProvider final : public TimelineProvider {
 public:
  // The brief the placeholder shows, generated at `now`.
  static DailyBrief sampleBrief(Date now);

  // The next 06:30:00 UTC strictly after `now`.
  static Date nextRefreshDate(Date now);
  static Date nextRefreshDate();

  TimelineEntryPtr placeholder(const TimelineProviderContext& context) const override;
  void getSnapshot(const TimelineProviderContext& context,
                   const std::function<void(TimelineEntryPtr)>& completion) const override;
  void getTimeline(const TimelineProviderContext& context,
                   const std::function<void(Timeline)>& completion) const override;

  static std::shared_ptr<const DailyBriefEntry> currentEntry();
};

}  // namespace nb
