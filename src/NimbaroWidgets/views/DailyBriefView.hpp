#pragma once

#include "NimbaroWidgets/DailyBriefEntry.hpp"
#include "platform/widgethost/WidgetConfiguration.hpp"

namespace nb {

// The daily brief drawn for one entry: the brief's card, or the empty state without a brief.
// Holds nothing; texts and link come from DailyBriefViewModel. Main thread.
class DailyBriefView {
 public:
  DailyBriefView() = delete;
  static WidgetContent make(const DailyBriefEntry& entry, WidgetFamily family);
};

}  // namespace nb
