#pragma once

#include <memory>
#include <vector>

#include "Nimbaro/shared/AppGroupContainer.hpp"
#include "NimbaroWidgets/WatchlistEntry.hpp"
#include "platform/widgethost/TimelineProvider.hpp"

namespace nb {

// The watchlist glance's data: the stored watchlist rows (or three sample rows when none are
// stored) and the stored portfolio, read afresh at every call; a new timeline every 15 minutes.
// Keeps nothing between calls; safe from any thread.
class WatchlistTimelineProvider final : public TimelineProvider {
 public:
  static constexpr double kReloadSeconds = 900;

  static const std::vector<AppGroupContainer::WatchlistRow>& sampleRows();

  TimelineEntryPtr placeholder(const TimelineProviderContext& context) const override;
  void getSnapshot(const TimelineProviderContext& context,
                   const std::function<void(TimelineEntryPtr)>& completion) const override;
  void getTimeline(const TimelineProviderContext& context,
                   const std::function<void(Timeline)>& completion) const override;

  // The entry of the records stored now.
  static std::shared_ptr<const WatchlistEntry> currentEntry();
};

}  // namespace nb
