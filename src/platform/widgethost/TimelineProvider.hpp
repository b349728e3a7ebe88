#pragma once

#include <functional>

#include "platform/widgethost/Timeline.hpp"
#include "platform/widgethost/WidgetFamily.hpp"

namespace nb {

// What the host tells a provider about the widget it asks for.
struct TimelineProviderContext {
  WidgetFamily family = WidgetFamily::systemMedium;
  bool isPreview = false;
  WidgetSize displaySize;
};

// The data side of a widget. The host may call these on any thread, several at a time.
class TimelineProvider {
 public:
  virtual ~TimelineProvider() = default;

  // An entry to draw at once, before any data is read; reads nothing.
  virtual TimelineEntryPtr placeholder(const TimelineProviderContext& context) const = 0;
  // The current entry, handed to `completion` exactly once.
  virtual void getSnapshot(const TimelineProviderContext& context,
                           const std::function<void(TimelineEntryPtr)>& completion) const = 0;
  // The entries to show from now on and when to ask again, handed to `completion` once.
  virtual void getTimeline(const TimelineProviderContext& context,
                           const std::function<void(Timeline)>& completion) const = 0;
};

}  // namespace nb
