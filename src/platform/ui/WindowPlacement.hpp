#pragma once

#include <functional>
#include <optional>

#include "platform/ui/PanelPlacement.hpp"

namespace Gtk {
class Window;
}

namespace nb {

// Moves small panel windows on the screen. On X11 a client places its own windows; on Wayland
// the compositor does, and a client cannot: there every call here does nothing.
struct WindowPlacement {
  WindowPlacement() = delete;

  // Where a panel goes on the chosen monitor; the panel's size is in the display's pixels.
  using Rule = std::function<PanelPlacement::Point(const PanelPlacement::Monitor& monitor,
                                                   PanelPlacement::Size panel)>;

  // The pointer's position on the window's screen, in the display's pixels; none where it
  // cannot be read.
  static std::optional<PanelPlacement::Point> pointer(Gtk::Window& window);
  // Moves the realized window to where `rule` puts a panel of `size` (in the toolkit's
  // application pixels) on the monitor chosen for `point` (the display's pixels). Does nothing
  // where windows cannot be placed or no monitor is known.
  static void place(Gtk::Window& window, PanelPlacement::Size size,
                    std::optional<PanelPlacement::Point> point, const Rule& rule);
  // The usable area (without the desktop's panels and docks) of the monitor a new window
  // opens on, the one under the pointer, in the toolkit's application pixels; where the
  // pointer or the panels cannot be read, the primary monitor's and its whole area. None
  // without a display or a monitor.
  static std::optional<PanelPlacement::Size> usableSizeForNewWindow();
};

}  // namespace nb
