#include "platform/ui/WindowPlacement.hpp"

#include <gtkmm.h>

#include <algorithm>

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>
#endif

namespace nb {

bool WindowPlacement::canPlaceWindows() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  return display && GDK_IS_X11_DISPLAY(display);
#else
  return false;
#endif
}

WindowPlacement::Point WindowPlacement::panelOrigin(Area monitor, int width, int height,
                                                    int clickX, int clickY) {
  constexpr int kTopGap = 32;
  Point p;
  if (clickX == 0 && clickY == 0) {
    p.x = monitor.x + (monitor.width - width) / 2;
    p.y = monitor.y + kTopGap;
    return p;
  }
  p.x = clickX - width / 2;
  // A click in the lower half (a panel at the bottom) opens the panel above it.
  const bool below = clickY < monitor.y + monitor.height / 2;
  p.y = below ? clickY + 4 : clickY - height - 4;
  p.x = std::clamp(p.x, monitor.x, std::max(monitor.x, monitor.x + monitor.width - width));
  p.y = std::clamp(p.y, monitor.y, std::max(monitor.y, monitor.y + monitor.height - height));
  return p;
}

void WindowPlacement::moveTo(Gtk::Window& window, int x, int y) {
#ifdef GDK_WINDOWING_X11
  if (!canPlaceWindows()) return;
  auto surface = window.get_surface();
  if (!surface) return;
  GdkSurface* s = surface->gobj();
  if (!GDK_IS_X11_SURFACE(s)) return;
  Display* xdisplay = gdk_x11_display_get_xdisplay(gdk_surface_get_display(s));
  XMoveWindow(xdisplay, gdk_x11_surface_get_xid(s), x, y);
  XFlush(xdisplay);
#else
  (void)window;
  (void)x;
  (void)y;
#endif
}

}  // namespace nb
