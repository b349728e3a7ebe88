#pragma once

#include <optional>

#include "platform/widgethost/WorkArea.hpp"

namespace nb {

// The work area of the primary monitor of the default display (the first monitor where none
// is primary), as the X11 window manager publishes it; on another display server the
// monitor's whole geometry. None without a display or a monitor. Main thread.
class MonitorWorkArea {
 public:
  MonitorWorkArea() = delete;
  static std::optional<WorkArea> primary();
};

}  // namespace nb
