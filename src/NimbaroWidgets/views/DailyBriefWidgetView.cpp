// The daily brief's configuration parts that draw: its background and its view.
#include "Nimbaro/shared/Palette.hpp"
#include "NimbaroWidgets/DailyBriefWidget.hpp"
#include "NimbaroWidgets/views/DailyBriefView.hpp"

namespace nb {

Color DailyBriefWidget::containerBackground() const {
  return Palette::background();
}

WidgetContent DailyBriefWidget::makeView(const TimelineEntry& entry, WidgetFamily family) const {
  const auto* brief = dynamic_cast<const DailyBriefEntry*>(&entry);
  if (brief == nullptr) return {};
  return DailyBriefView::make(*brief, family);
}

}  // namespace nb
