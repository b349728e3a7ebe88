#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Color.hpp"
#include "platform/widgethost/Timeline.hpp"
#include "platform/widgethost/TimelineProvider.hpp"
#include "platform/widgethost/WidgetFamily.hpp"

namespace Gtk {
class Widget;
}

namespace nb {

// A widget's drawn content: a GTK widget tree the host puts in the widget's window, and the
// address a click anywhere on it opens (none: a click does nothing).
struct WidgetContent {
  Gtk::Widget* widget = nullptr;  // made with Gtk::make_managed; the host's window takes it
  std::optional<std::string> url;
};

// One widget of an extension: what the gallery shows of it, its provider and its view.
class WidgetConfiguration {
 public:
  virtual ~WidgetConfiguration() = default;

  virtual std::string kind() const = 0;
  virtual std::string displayName() const = 0;
  virtual std::string description() const = 0;
  virtual std::vector<WidgetFamily> supportedFamilies() const = 0;
  // Drawn behind the content, to the window's rounded edge.
  virtual Color containerBackground() const = 0;
  virtual const TimelineProvider& provider() const = 0;
  // The content for an entry of this widget's provider, in `family`. Main thread.
  virtual WidgetContent makeView(const TimelineEntry& entry, WidgetFamily family) const = 0;
};

}  // namespace nb
