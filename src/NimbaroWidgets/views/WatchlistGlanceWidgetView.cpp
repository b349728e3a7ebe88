// The watchlist glance's configuration parts that draw: its background and its view.
#include "Nimbaro/shared/Palette.hpp"
#include "NimbaroWidgets/WatchlistGlanceWidget.hpp"
#include "NimbaroWidgets/views/WatchlistGlanceView.hpp"

namespace nb {

Color WatchlistGlanceWidget::containerBackground() const {
  return Palette::background();
}

WidgetContent WatchlistGlanceWidget::makeView(const TimelineEntry& entry,
                                              WidgetFamily family) const {
  const auto* watchlist = dynamic_cast<const WatchlistEntry*>(&entry);
  if (watchlist == nullptr) return {};
  return WatchlistGlanceView::make(*watchlist, family);
}

}  // namespace nb
