#include "support/XScreen.hpp"

#include <gtest/gtest.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <cstdlib>

// After gtkmm: Xlib's macros break glibmm's headers.
#include <gdk/x11/gdkx.h>

#include <X11/Xlib.h>

namespace nb::test {

std::ostream& operator<<(std::ostream& out, const ScreenPoint& p) {
  return out << "(" << p.x << ", " << p.y << ")";
}

std::optional<ScreenPoint> screenPosition(GdkSurface* surface, int x, int y) {
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
  Display* display = GDK_SURFACE_XDISPLAY(surface);
  // What GTK asked of the server so far (a move, a map) is done before the answer.
  XSync(display, False);
  ::Window child = 0;
  ScreenPoint p;
  if (!XTranslateCoordinates(display, GDK_SURFACE_XID(surface), DefaultRootWindow(display), x, y,
                             &p.x, &p.y, &child)) {
    return std::nullopt;
  }
  return p;
}

std::optional<ScreenPoint> screenOrigin(Gtk::Window& window) {
  auto surface = window.get_surface();
  if (!surface) return std::nullopt;
  return screenPosition(surface->gobj());
}

std::optional<ScreenPoint> screenMiddle(Gtk::Widget& widget) {
  return screenPoint(widget, widget.get_width() / 2.0, widget.get_height() / 2.0);
}

std::optional<ScreenPoint> screenPoint(Gtk::Widget& widget, double inX, double inY) {
  GtkNative* native = gtk_widget_get_native(widget.gobj());
  if (!native || !widget.is_drawable()) return std::nullopt;
  double x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(widget.gobj(), GTK_WIDGET(native), inX, inY, &x, &y)) {
    return std::nullopt;
  }
  // The surface may be larger than the window's widget (client-side shadows).
  double dx = 0, dy = 0;
  gtk_native_get_surface_transform(native, &dx, &dy);
  return screenPosition(gtk_native_get_surface(native), static_cast<int>(x + dx),
                        static_cast<int>(y + dy));
}

bool hasKeyboardFocus(Gtk::Window& window) {
  auto surface = window.get_surface();
  if (!window.is_active() || !surface || !GDK_IS_X11_SURFACE(surface->gobj())) return false;
  Display* display = GDK_SURFACE_XDISPLAY(surface->gobj());
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  return focus == GDK_SURFACE_XID(surface->gobj());
}

void focusWindow(Gtk::Window& window) {
  auto surface = window.get_surface();
  ASSERT_TRUE(surface && GDK_IS_X11_SURFACE(surface->gobj()));
  xdotool("windowfocus --sync " + std::to_string(GDK_SURFACE_XID(surface->gobj())));
}

void xdotool(const std::string& arguments) {
  ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}

void clickAt(ScreenPoint point) {
  xdotool("mousemove --sync " + std::to_string(point.x) + " " + std::to_string(point.y) +
          " click 1");
}

}  // namespace nb::test
