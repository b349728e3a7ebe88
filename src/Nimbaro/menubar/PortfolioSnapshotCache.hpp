#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/shared/PortfolioSnapshot.hpp"
#include "Nimbaro/shared/SignalRow.hpp"
#include "Nimbaro/shared/WatchlistRow.hpp"

namespace nb {

class DefaultsSuite;

// The process's copy of the last menu-bar results. It starts from the records stored in the
// shared container, so the glance shows the previous run's data before the first refresh, and
// then holds whatever the poller assigns. It never writes anything itself. Main thread only.
class PortfolioSnapshotCache {
 public:
  // Made on first use from the shared container's suite and kept.
  static PortfolioSnapshotCache& shared();

  // Reads the snapshot, the top signals and the watchlist from `suite`, in that order; a
  // missing or undecodable record gives the empty snapshot or an empty list.
  explicit PortfolioSnapshotCache(const DefaultsSuite& suite);

  PortfolioSnapshot snapshot;
  std::vector<SignalRow> topSignals;
  std::vector<WatchlistRow> watchlist;
  std::optional<std::string> lastError;
};

}  // namespace nb
