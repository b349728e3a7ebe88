#pragma once

namespace Gtk {
class Window;
}

namespace nb {

// Where a small panel window goes on the screen. On X11 a client places its own windows; on
// Wayland the compositor does, and a client cannot.
struct WindowPlacement {
  WindowPlacement() = delete;

  // True when windows can be moved by the application (X11).
  static bool canPlaceWindows();
  // Moves the realized `window` so its top-left corner is at (x, y) in screen pixels, kept
  // inside the monitor under that point. Does nothing where windows cannot be placed.
  static void moveTo(Gtk::Window& window, int x, int y);
  // Where a panel of `width` goes for a click at (x, y): centred under the click and inside
  // the monitor's area. Without a click position (0, 0), centred near the top of the monitor.
  struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
  };
  struct Area {
    int x = 0, y = 0, width = 0, height = 0;
  };
  static Point panelOrigin(Area monitor, int width, int height, int clickX, int clickY);
};

}  // namespace nb
