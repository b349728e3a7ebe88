#pragma once

#include <string>

#include "platform/widgethost/WidgetFamily.hpp"

namespace nb {

// One widget on the desktop: which widget, in which size, where (top-left corner, pixels).
struct PlacedWidget {
  int id = 0;
  std::string kind;
  WidgetFamily family = WidgetFamily::systemMedium;
  int x = 0;
  int y = 0;

  bool operator==(const PlacedWidget&) const = default;
};

}  // namespace nb
