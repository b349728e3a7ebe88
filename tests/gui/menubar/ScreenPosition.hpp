#pragma once

// X11 pieces of the glance test, apart from the gtkmm code (Xlib's macros clash with it).
typedef struct _GdkSurface GdkSurface;

namespace nb::test {

struct ScreenPoint {
  int x = 0;
  int y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

// Where the surface's point (x, y) lies on the screen, as the X server has it.
ScreenPoint screenPosition(GdkSurface* surface, int x = 0, int y = 0);
// Whether the X server sends key presses to the surface's window.
bool hasKeyboardFocus(GdkSurface* surface);

}  // namespace nb::test
