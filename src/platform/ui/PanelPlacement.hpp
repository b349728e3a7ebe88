#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace nb {

// Where a small panel window goes on the screen: the monitor chosen for a point, and the
// panel's top-left corner on it by one of two rules, always inside the monitor's usable area.
// Screen coordinates grow right and down, in the display's pixels. No toolkit here;
// WindowPlacement feeds it from the display.
struct PanelPlacement {
  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
  };
  struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
  };
  struct Size {
    int width = 0, height = 0;
  };
  struct Monitor {
    Rect frame;   // the whole monitor
    Rect usable;  // without panels and docks
    bool primary = false;
  };

  // How far below the top of the usable area a panel opened without a click stands.
  static constexpr int topGap = 32;
  // The gap between a click and the panel it opens.
  static constexpr int clickGap = 4;

  // The first monitor whose frame holds the point (its right and bottom edges do not count),
  // otherwise the primary one, otherwise the first; none when there are no monitors.
  static std::optional<std::size_t> chooseMonitor(const std::vector<Monitor>& monitors,
                                                  std::optional<Point> point);
  // `origin` moved as little as needed for a panel of `size` to lie inside `area`; a panel
  // larger than the area keeps its top-left corner in it.
  static Point clampedInside(const Rect& area, Point origin, Size size);

  // Centred in the usable area, its top edge `topInset` below the top of that area.
  static Point centredBelowTop(const Monitor& monitor, Size panel, int topInset);
  // Centred under a click, just below it when the click is in the upper half of the usable
  // area and just above it otherwise. Without a click: centred, `topGap` below the top.
  static Point atClick(const Monitor& monitor, Size panel, std::optional<Point> click);
};

}  // namespace nb
