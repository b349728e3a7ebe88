#pragma once

#include <optional>
#include <vector>

namespace nb {

// Where a floating panel goes: on the monitor under the pointer, centred horizontally in its
// usable area, its top edge a fixed distance below the top of that area. Screen coordinates
// grow right and down. No toolkit here; FloatingPanel feeds it from GDK.
struct PanelPlacement {
  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
  };
  struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
  };
  struct Monitor {
    Rect frame;   // the whole monitor
    Rect usable;  // without panels and docks
    bool primary = false;
  };

  // The first monitor whose frame holds the pointer (its right and bottom edges do not count),
  // otherwise the primary one, otherwise the first; none when there are no monitors.
  static std::optional<std::size_t> chooseMonitor(const std::vector<Monitor>& monitors,
                                                  std::optional<Point> pointer);
  // The panel's top-left corner on `monitor`.
  static Point origin(const Monitor& monitor, int panelWidth, int panelHeight, int topInset);
};

}  // namespace nb
