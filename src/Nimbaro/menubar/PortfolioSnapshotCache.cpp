/*
 * Builds the process-wide cache once from the shared container's defaults suite, seeding it with
 * the last stored snapshot, top signals and watchlist.
 */
#include "Nimbaro/menubar/PortfolioSnapshotCache.hpp"

#include "Nimbaro/shared/AppGroupContainer.hpp"

namespace nb {

PortfolioSnapshotCache& PortfolioSnapshotCache::shared() {
  static PortfolioSnapshotCache cache(*AppGroupContainer::defaults());
  return cache;
}

// Each record falls back on its own, so a bad watchlist record still leaves a stored snapshot in
// place; lastError always starts unset.
PortfolioSnapshotCache::PortfolioSnapshotCache(const DefaultsSuite& suite)
    : snapshot(AppGroupContainer::read<PortfolioSnapshot>(AppGroupContainer::kPortfolioSnapshotKey,
                                                          suite)
                   .value_or(PortfolioSnapshot::empty())),
      topSignals(
          AppGroupContainer::read<std::vector<SignalRow>>(AppGroupContainer::kTopSignalsKey, suite)
              .value_or(std::vector<SignalRow>{})),
      watchlist(AppGroupContainer::read<std::vector<WatchlistRow>>(AppGroupContainer::kWatchlistKey,
                                                                   suite)
                    .value_or(std::vector<WatchlistRow>{})) {}

}  // namespace nb
