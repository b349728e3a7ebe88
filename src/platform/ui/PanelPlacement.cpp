#include "platform/ui/PanelPlacement.hpp"

namespace nb {

std::optional<std::size_t> PanelPlacement::chooseMonitor(const std::vector<Monitor>& monitors,
                                                         std::optional<Point> pointer) {
  if (monitors.empty()) return std::nullopt;
  if (pointer) {
    for (std::size_t i = 0; i < monitors.size(); ++i) {
      const Rect& f = monitors[i].frame;
      if (pointer->x >= f.x && pointer->x < f.x + f.width && pointer->y >= f.y &&
          pointer->y < f.y + f.height) {
        return i;
      }
    }
  }
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    if (monitors[i].primary) return i;
  }
  return 0;
}

PanelPlacement::Point PanelPlacement::origin(const Monitor& monitor, int panelWidth, int,
                                             int topInset) {
  const Rect& u = monitor.usable;
  return {u.x + u.width / 2 - panelWidth / 2, u.y + topInset};
}

}  // namespace nb
