#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace nb {

// The texts and choices of the Tray settings pane. The tray is where this desktop shows the
// item (the top bar's indicator on GNOME); the stored settings keep their names.
struct MenuBarSettingsModel {
  MenuBarSettingsModel() = delete;

  static constexpr const char* itemHeader = "Tray Item";
  static constexpr const char* enabledTitle = "Show Nimbaro in the tray";
  static constexpr const char* enabledCaption =
      "Click the tray item (on GNOME, the top bar's indicator) for a live portfolio glance, "
      "top signals, and watchlist tickers — no need to keep the dashboard window open.";
  static constexpr const char* contentsHeader = "Glance Contents";
  static constexpr const char* signalsTitle = "Show top signals";
  static constexpr const char* watchlistTitle = "Show watchlist";
  static constexpr const char* cadenceHeader = "Refresh Cadence";
  static constexpr const char* intervalTitle = "Refresh every";
  static constexpr const char* cadenceCaption =
      "Auto switches between 30 seconds (regular session) and 5 minutes (after-hours) so the "
      "tray item isn't pulling data when the market is closed.";

  struct Interval {
    const char* title;
    std::int64_t seconds;
  };
  static const std::vector<Interval>& intervals();
  // The picker's row for a stored value; none for a value no row offers.
  static std::optional<std::size_t> intervalIndex(std::int64_t seconds);
};

}  // namespace nb
