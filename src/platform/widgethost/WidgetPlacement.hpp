#pragma once

#include <vector>

#include "platform/widgethost/WidgetFamily.hpp"
#include "platform/widgethost/WorkArea.hpp"

namespace nb {

// Where placed widgets go on the desktop: in placing order, top to bottom in a column at the
// work area's left edge; a widget that would reach below the work area starts the next column
// to the right of the widest widget of the last one. The rule depends on nothing but the
// order, so removing a widget closes up its column and those after it.
class WidgetPlacement {
 public:
  // Between the work area's edges and the widgets.
  static constexpr int kMargin = 24;
  // Between two widgets, in a column and between columns.
  static constexpr int kGap = 16;
  // Screen coordinates a window can have (X11 keeps them in 16 bits); every position given
  // here lies within them.
  static constexpr int kMinCoordinate = -32768;
  static constexpr int kMaxCoordinate = 32767;
  // A work area for when the monitor's cannot be had (no display): a common screen's.
  static constexpr WorkArea kFallbackArea{0, 0, 1920, 1080};

  struct Position {
    int x = 0;
    int y = 0;
    bool operator==(const Position&) const = default;
  };

  WidgetPlacement() = delete;

  // The top-left corner of each widget of these families, in the same order. A widget taller
  // than the work area has a column of its own; when no column is left on the right, placing
  // starts again at the first column, so that every widget stays on the screen.
  static std::vector<Position> arrange(const std::vector<WidgetFamily>& families,
                                       const WorkArea& area);
};

}  // namespace nb
