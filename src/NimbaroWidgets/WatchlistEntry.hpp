#pragma once

#include <optional>
#include <vector>

#include "Nimbaro/shared/AppGroupContainer.hpp"
#include "platform/widgethost/Timeline.hpp"

namespace nb {

// What the watchlist glance draws: the watchlist rows in stored order and the portfolio, as
// read when the entry was built.
struct WatchlistEntry final : TimelineEntry {
  WatchlistEntry(Date date, std::vector<AppGroupContainer::WatchlistRow> rows,
                 std::optional<AppGroupContainer::PortfolioSnapshot> portfolio)
      : entryDate(date), rows(std::move(rows)), portfolio(std::move(portfolio)) {}

  Date date() const override { return entryDate; }

  const Date entryDate;
  const std::vector<AppGroupContainer::WatchlistRow> rows;
  const std::optional<AppGroupContainer::PortfolioSnapshot> portfolio;
};

}  // namespace nb
