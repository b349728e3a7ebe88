#pragma once

#include "NimbaroWidgets/WatchlistEntry.hpp"
#include "platform/widgethost/WidgetConfiguration.hpp"

namespace nb {

// The watchlist glance drawn for one entry in one family: the first visible ticker (small), a
// grid of up to four (medium), or up to five rows under the portfolio total (large). Holds
// nothing; every text, colour and link comes from WatchlistGlanceViewModel. Main thread.
class WatchlistGlanceView {
 public:
  WatchlistGlanceView() = delete;
  static WidgetContent make(const WatchlistEntry& entry, WidgetFamily family);
};

}  // namespace nb
