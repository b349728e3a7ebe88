/*
 * Builds the refresh-interval rows once, on first use, and finds a stored value's row by a linear
 * scan.
 */
#include "Nimbaro/menubar/MenuBarSettingsModel.hpp"

namespace nb {

const std::vector<MenuBarSettingsModel::Interval>& MenuBarSettingsModel::intervals() {
  static const std::vector<Interval> list{
      {"Auto (30s during market hours)", 0},
      {"Every 30 seconds", 30},
      {"Every 1 minute", 60},
      {"Every 2 minutes", 120},
      {"Every 5 minutes", 300},
  };
  return list;
}

std::optional<std::size_t> MenuBarSettingsModel::intervalIndex(std::int64_t seconds) {
  const auto& list = intervals();
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The first match wins: 0 gives row 0 (Auto), 120 gives row 3, and 45 gives none.
    if (list[i].seconds == seconds) return i;
  }
  return std::nullopt;
}

}  // namespace nb
