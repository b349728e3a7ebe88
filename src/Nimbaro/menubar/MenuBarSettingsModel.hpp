#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace nb {

// The texts and choices of the Menu Bar settings pane.
struct MenuBarSettingsModel {
  MenuBarSettingsModel() = delete;

  static constexpr const char* itemHeader = "Menu Bar Item";
  static constexpr const char* enabledTitle = "Show Nimbaro in the menu bar";
  static constexpr const char* enabledCaption =
      "Click the menu bar item for a live portfolio glance, top signals, and watchlist tickers "
      "— no need to keep the dashboard window open.";
  static constexpr const char* contentsHeader = "Popover Contents";
  static constexpr const char* signalsTitle = "Show top signals";
  static constexpr const char* watchlistTitle = "Show watchlist";
  static constexpr const char* cadenceHeader = "Refresh Cadence";
  static constexpr const char* intervalTitle = "Refresh every";
  static constexpr const char* cadenceCaption =
      "Auto switches between 30 seconds (regular session) and 5 minutes (after-hours) so the "
      "menu bar isn't pulling data when the market is closed.";

  struct Interval {
    const char* title;
    std::int64_t seconds;
  };
  static const std::vector<Interval>& intervals();
  // The picker's row for a stored value; none for a value no row offers.
  static std::optional<std::size_t> intervalIndex(std::int64_t seconds);
};

}  // namespace nb
