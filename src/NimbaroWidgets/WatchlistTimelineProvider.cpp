/*
 * Builds watchlist entries from the shared container's stored rows and portfolio, reading both
 * afresh on each call. The placeholder uses the three sample rows without a portfolio. Snapshot
 * and timeline both go through currentEntry, and the timeline holds that one entry until its
 * reload time.
 */
#include "NimbaroWidgets/WatchlistTimelineProvider.hpp"

namespace nb {

const std::vector<AppGroupContainer::WatchlistRow>& WatchlistTimelineProvider::sampleRows() {
  // Built once, on the first call; the returned reference stays valid for the rest of the program.
  static const std::vector<AppGroupContainer::WatchlistRow> rows{
      {"AAPL", "Apple Inc.", 187.32, 0.84, "Buy", 72},
      {"NVDA", "NVIDIA", 488.5, 1.92, "Strong Buy", 84},
      {"TSLA", "Tesla", 251.4, -0.55, "Neutral", 51},
  };
  return rows;
}

TimelineEntryPtr WatchlistTimelineProvider::placeholder(const TimelineProviderContext&) const {
  return std::make_shared<const WatchlistEntry>(Date::now(), sampleRows(), std::nullopt);
}

std::shared_ptr<const WatchlistEntry> WatchlistTimelineProvider::currentEntry() {
  std::vector<AppGroupContainer::WatchlistRow> rows =
      AppGroupContainer::read<std::vector<AppGroupContainer::WatchlistRow>>(
          AppGroupContainer::kWatchlistKey)
          .value_or(std::vector<AppGroupContainer::WatchlistRow>{});
  std::optional<AppGroupContainer::PortfolioSnapshot> portfolio =
      AppGroupContainer::read<AppGroupContainer::PortfolioSnapshot>(
          AppGroupContainer::kPortfolioSnapshotKey);
  const Date date = Date::now();
  // A missing and an empty stored list both fall back to the samples, so currentEntry never
  // returns an entry without rows.
  if (rows.empty()) rows = sampleRows();
  return std::make_shared<const WatchlistEntry>(date, std::move(rows), std::move(portfolio));
}

void WatchlistTimelineProvider::getSnapshot(
    const TimelineProviderContext&, const std::function<void(TimelineEntryPtr)>& completion) const {
  completion(currentEntry());
}

void WatchlistTimelineProvider::getTimeline(const TimelineProviderContext&,
                                            const std::function<void(Timeline)>& completion) const {
  TimelineEntryPtr entry = currentEntry();
  // Counted from when the timeline is made, not from the entry's own date.
  const Date reload = Date::now().addingTimeInterval(kReloadSeconds);
  completion(Timeline{{std::move(entry)}, TimelineReloadPolicy::afterDate(reload)});
}

}  // namespace nb
