#include "platform/ui/FloatingPanel.hpp"

// gtkmm first: Xlib's macros break glibmm's headers.
#include <gtkmm.h>

#include <gdk/x11/gdkx.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>

#include "platform/ui/PanelPlacement.hpp"
#include "platform/ui/WindowPlacement.hpp"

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

void FloatingPanel::keepAbove(Gtk::Window& window) {
  GdkSurface* surface = surfaceOf(window);
  if (!isX11(surface)) return;
  Display* display = GDK_SURFACE_XDISPLAY(surface);
  const Window xid = GDK_SURFACE_XID(surface);
  addWindowState(display, xid, "_NET_WM_STATE_ABOVE");
  addWindowState(display, xid, "_NET_WM_STATE_STICKY");
  XFlush(display);
}

void FloatingPanel::placeUnderPointer(Gtk::Window& window, int width, int topInset) {
  // The height is the window's as it stands: it follows the content.
  const PanelPlacement::Size size{width, std::max(window.get_height(), 1)};
  const int scale = window.get_scale_factor();
  WindowPlacement::place(window, size, WindowPlacement::pointer(window),
                         [&](const PanelPlacement::Monitor& monitor, PanelPlacement::Size panel) {
                           return PanelPlacement::centredBelowTop(monitor, panel, topInset * scale);
                         });
}

}  // namespace nb
