#include "platform/ui/FloatingPanel.hpp"

// gtkmm first: Xlib's macros break glibmm's headers.
#include <gtkmm.h>

#include <gdk/x11/gdkx.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/ui/PanelPlacement.hpp"

namespace nb {

namespace {

GdkSurface* surfaceOf(Gtk::Window& window) {
  auto native = window.get_surface();
  return native ? native->gobj() : nullptr;
}

bool isX11(GdkSurface* surface) {
  return surface && GDK_IS_X11_SURFACE(surface);
}

// Asks the window manager to add `state` to the window's _NET_WM_STATE (EWMH client message;
// before the first map the property itself is read).
void addWindowState(Display* display, Window xid, const char* state) {
  Atom wmState = XInternAtom(display, "_NET_WM_STATE", False);
  Atom value = XInternAtom(display, state, False);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = wmState;
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
  event.xclient.data.l[1] = static_cast<long>(value);
  event.xclient.data.l[3] = 1;  // from an application
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

bool FloatingPanel::canPlace(Gtk::Window& window) {
  return isX11(surfaceOf(window));
}

void FloatingPanel::applyHints(Gtk::Window& window) {
  GdkSurface* surface = surfaceOf(window);
  if (!isX11(surface)) return;
  gdk_x11_surface_set_skip_taskbar_hint(surface, TRUE);
  gdk_x11_surface_set_skip_pager_hint(surface, TRUE);
  Display* display = GDK_SURFACE_XDISPLAY(surface);
  const Window xid = GDK_SURFACE_XID(surface);
  Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  Atom utility = XInternAtom(display, "_NET_WM_WINDOW_TYPE_UTILITY", False);
  XChangeProperty(display, xid, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&utility), 1);
  Atom states[] = {XInternAtom(display, "_NET_WM_STATE_ABOVE", False),
                   XInternAtom(display, "_NET_WM_STATE_STICKY", False),
                   XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                   XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
  XChangeProperty(display, xid, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(states), 4);
  addWindowState(display, xid, "_NET_WM_STATE_ABOVE");
  addWindowState(display, xid, "_NET_WM_STATE_STICKY");
  // On every desktop.
  long all = 0xFFFFFFFF;
  XChangeProperty(display, xid, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&all), 1);
  XFlush(display);
}

void FloatingPanel::placeUnderPointer(Gtk::Window& window, int topInset) {
  GdkSurface* surface = surfaceOf(window);
  if (!isX11(surface)) return;
  GdkDisplay* gdkDisplay = gdk_surface_get_display(surface);
  Display* display = GDK_SURFACE_XDISPLAY(surface);

  std::vector<PanelPlacement::Monitor> monitors;
  GListModel* list = gdk_display_get_monitors(gdkDisplay);
  const guint count = g_list_model_get_n_items(list);
  for (guint i = 0; i < count; ++i) {
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(list, i));
    GdkRectangle frame, usable;
    gdk_monitor_get_geometry(monitor, &frame);
    gdk_x11_monitor_get_workarea(monitor, &usable);
    // GDK's monitor geometry is in application pixels; X11 moves in device pixels.
    const int scale = gdk_monitor_get_scale_factor(monitor);
    PanelPlacement::Monitor m;
    m.frame = {frame.x * scale, frame.y * scale, frame.width * scale, frame.height * scale};
    m.usable = {usable.x * scale, usable.y * scale, usable.width * scale, usable.height * scale};
    m.primary = monitor == gdk_x11_display_get_primary_monitor(gdkDisplay);
    monitors.push_back(m);
    g_object_unref(monitor);
  }

  std::optional<PanelPlacement::Point> pointer;
  Window root, child;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX,
                    &winY, &mask)) {
    pointer = PanelPlacement::Point{rootX, rootY};
  }
  auto chosen = PanelPlacement::chooseMonitor(monitors, pointer);
  if (!chosen) return;  // no monitors: the window stays where it was
  const int scale = gdk_surface_get_scale_factor(surface);
  const int width = std::max(window.get_width(), 1) * scale;
  const int height = std::max(window.get_height(), 1) * scale;
  const auto origin = PanelPlacement::origin(monitors[*chosen], width, height, topInset * scale);
  XMoveWindow(display, GDK_SURFACE_XID(surface), origin.x, origin.y);
  XFlush(display);
}

}  // namespace nb
