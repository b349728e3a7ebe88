#pragma once

#include <string>
#include <vector>

#include "Nimbaro/shared/WatchlistRow.hpp"

namespace nb::test {

// The tickers of watchlist rows in their order: what a widget shows, compared at a glance.
inline std::vector<std::string> tickers(const std::vector<WatchlistRow>& rows) {
  std::vector<std::string> out;
  for (const WatchlistRow& r : rows) out.push_back(r.ticker);
  return out;
}

}  // namespace nb::test
