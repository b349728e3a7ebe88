/*
 * Maps a point on a GDK surface to root-window coordinates, then fakes a pointer move and a
 * first-button press and release there through XTest.
 */
#include "gui/widgets/XPointer.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/x11/gdkx.h>

namespace nb::test {

ScreenPoint screenPosition(GdkSurface* surface, int x, int y) {
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  ScreenPoint out;
  ::Window child;
  XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), x, y,
                        &out.x, &out.y, &child);
  return out;
}

void clickAt(GdkSurface* surface, ScreenPoint point) {
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  // Screen -1 means the current screen, so the point is used as absolute root coordinates.
  XTestFakeMotionEvent(display, -1, point.x, point.y, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  // Flushing sends the faked events now rather than at the next request.
  XFlush(display);
}

}  // namespace nb::test
