/*
 * Asks the X server directly where a GDK surface's point lies on the root window and whether that
 * surface's X window holds keyboard focus.
 */
#include "gui/menubar/ScreenPosition.hpp"

#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>

namespace nb::test {

ScreenPoint screenPosition(GdkSurface* surface, int x, int y) {
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  // Flushes and waits on pending requests so a just-sent move or map is applied before
  // translating.
  XSync(display, False);
  ScreenPoint out;
  ::Window child;
  XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display), x, y,
                        &out.x, &out.y, &child);
  return out;
}

bool hasKeyboardFocus(GdkSurface* surface) {
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  // Only an exact window match counts, so focus on a child window reads as false.
  return focus == gdk_x11_surface_get_xid(surface);
}

}  // namespace nb::test
