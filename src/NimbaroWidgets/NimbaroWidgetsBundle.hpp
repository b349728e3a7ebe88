#pragma once

#include "platform/widgethost/WidgetBundle.hpp"

namespace nb {

// The extension's widgets, in the order the gallery lists them: the watchlist glance, then the
// daily brief. Each call gives freshly made widget values.
class NimbaroWidgetsBundle final : public WidgetBundle {
 public:
  std::vector<std::shared_ptr<const WidgetConfiguration>> widgets() const override;
};

}  // namespace nb
