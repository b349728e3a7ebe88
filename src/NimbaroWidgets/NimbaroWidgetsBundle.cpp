/*
 * Makes a new watchlist-glance widget and a new daily-brief widget on every call, in that order.
 */
#include "NimbaroWidgets/NimbaroWidgetsBundle.hpp"

#include "NimbaroWidgets/DailyBriefWidget.hpp"
#include "NimbaroWidgets/WatchlistGlanceWidget.hpp"

namespace nb {

std::vector<std::shared_ptr<const WidgetConfiguration>> NimbaroWidgetsBundle::widgets() const {
  return {std::make_shared<const WatchlistGlanceWidget>(),
          std::make_shared<const DailyBriefWidget>()};
}

}  // namespace nb
