/*
 * Picks a monitor by testing the point against each frame, falling back to the primary monitor and
 * then to index 0. Both placement rules compute a wanted origin and pass it through clampedInside,
 * which keeps the panel in the monitor's usable area.
 */
#include "platform/ui/PanelPlacement.hpp"

#include <algorithm>

namespace nb {

std::optional<std::size_t> PanelPlacement::chooseMonitor(const std::vector<Monitor>& monitors,
                                                         std::optional<Point> point) {
  if (monitors.empty()) return std::nullopt;
  if (point) {
    for (std::size_t i = 0; i < monitors.size(); ++i) {
      const Rect& f = monitors[i].frame;
      if (point->x >= f.x && point->x < f.x + f.width && point->y >= f.y &&
          point->y < f.y + f.height) {
        return i;
      }
    }
  }
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (monitors[i].primary) return i;
  }
  return 0;
}

PanelPlacement::Point PanelPlacement::clampedInside(const Rect& area, Point origin, Size size) {
  // The upper bound is the last origin at which the panel still fits; std::max keeps it at or
  // above the area's start, so clamp's low-not-above-high rule holds. Example: area x 0, width
  // 100, panel width 150 gives a bound of max(0, -50) = 0, so x becomes 0.
  return {std::clamp(origin.x, area.x, std::max(area.x, area.x + area.width - size.width)),
          std::clamp(origin.y, area.y, std::max(area.y, area.y + area.height - size.height))};
}

PanelPlacement::Point PanelPlacement::centredBelowTop(const Monitor& monitor, Size panel,
                                                      int topInset) {
  const Rect& u = monitor.usable;
  return clampedInside(u, {u.x + u.width / 2 - panel.width / 2, u.y + topInset}, panel);
}

PanelPlacement::Point PanelPlacement::atClick(const Monitor& monitor, Size panel,
                                              std::optional<Point> click) {
  if (!click) return centredBelowTop(monitor, panel, topGap);
  const Rect& u = monitor.usable;
  // A click exactly at the middle counts as the lower half. Example: usable y 0, height 800, click
  // y 400 gives 400 < 400, false, so the origin's y is 400 - height - 4.
  const bool below = click->y < u.y + u.height / 2;
  const Point origin{click->x - panel.width / 2,
                     below ? click->y + clickGap : click->y - panel.height - clickGap};
  return clampedInside(u, origin, panel);
}

}  // namespace nb
