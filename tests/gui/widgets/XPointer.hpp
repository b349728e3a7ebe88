#pragma once

// X11 pieces of the widget host test, apart from the gtkmm code (Xlib's macros clash with it).
typedef struct _GdkSurface GdkSurface;

namespace nb::test {

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// Where the surface's point (x, y) lies on the screen.
ScreenPoint screenPosition(GdkSurface* surface, int x = 0, int y = 0);
// Moves the pointer there and presses and releases the first button, through XTest.
void clickAt(GdkSurface* surface, ScreenPoint point);

}  // namespace nb::test
