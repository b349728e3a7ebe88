/*
 * Places panel windows on X11 by reading the display's monitors and pointer through GDK and Xlib,
 * letting PanelPlacement choose a monitor and a caller's rule choose the origin, then moving the X
 * window directly. Two monitor readers exist: monitorsOf gives device pixels with the window
 * manager's work areas for place, while applicationMonitorsOf keeps application pixels for
 * usableSizeForNewWindow and falls back to whole frames where no X11 work area exists. place and
 * pointer need a window whose surface is an X11 surface and return without effect otherwise.
 */
#include "platform/ui/WindowPlacement.hpp"

// gtkmm first: Xlib's macros break glibmm's headers.
#include <gtkmm.h>

#include <gdk/x11/gdkx.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace nb {

namespace {

// Null both for a window that has no surface yet and for a non-X11 backend such as Wayland, which
// is what makes the placement calls do nothing there.
GdkSurface* x11SurfaceOf(Gtk::Window& window) {
  auto native = window.get_surface();
  GdkSurface* surface = native ? native->gobj() : nullptr;
  return surface && GDK_IS_X11_SURFACE(surface) ? surface : nullptr;
}

// Multiplies every field by the monitor's scale: at scale 2 a frame {0,0,1920,1080} becomes
// {0,0,3840,2160}, the device pixels XMoveWindow works in.
PanelPlacement::Rect scaled(const GdkRectangle& r, int scale) {
  return {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}

// The display's monitors in its own pixels (GDK gives them in application pixels).
std::vector<PanelPlacement::Monitor> monitorsOf(GdkSurface* surface) {
  GdkDisplay* display = gdk_surface_get_display(surface);
  GdkMonitor* primary = gdk_x11_display_get_primary_monitor(display);
  std::vector<PanelPlacement::Monitor> monitors;
  GListModel* list = gdk_display_get_monitors(display);
  const guint count = g_list_model_get_n_items(list);
  for (guint i = 0; i < count; ++i) {
    // Each item is a new reference from the list model, released once its rectangles and scale are
    // read; the primary pointer is only compared.
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(list, i));
    GdkRectangle frame, usable;
    gdk_monitor_get_geometry(monitor, &frame);
    gdk_x11_monitor_get_workarea(monitor, &usable);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    monitors.push_back({scaled(frame, scale), scaled(usable, scale), monitor == primary});
    g_object_unref(monitor);
  }
  return monitors;
}

// The monitors of the display in the toolkit's application pixels, and the pointer among
// them; on X11 with the work areas the window manager publishes.
std::vector<PanelPlacement::Monitor> applicationMonitorsOf(
    GdkDisplay* display, std::optional<PanelPlacement::Point>& pointer) {
  std::vector<PanelPlacement::Monitor> monitors;
  const bool x11 = GDK_IS_X11_DISPLAY(display);
  // Without a reported primary monitor (always the case off X11), the first monitor in the list is
  // marked primary instead.
  GdkMonitor* primary = x11 ? gdk_x11_display_get_primary_monitor(display) : nullptr;
  GListModel* list = gdk_display_get_monitors(display);
  const guint count = g_list_model_get_n_items(list);
  int scale = 1;
  for (guint i = 0; i < count; ++i) {
    auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(list, i));
    GdkRectangle frame, usable;
    gdk_monitor_get_geometry(monitor, &frame);
    usable = frame;
    if (GDK_IS_X11_MONITOR(monitor)) gdk_x11_monitor_get_workarea(monitor, &usable);
    // The largest scale of any monitor is kept to bring the root pointer, reported in device
    // pixels, back to application pixels: at scale 2 a pointer at x 3000 becomes 1500.
    scale = std::max(scale, gdk_monitor_get_scale_factor(monitor));
    monitors.push_back({{frame.x, frame.y, frame.width, frame.height},
                        {usable.x, usable.y, usable.width, usable.height},
                        monitor == primary || (!primary && i == 0)});
    g_object_unref(monitor);
  }
  // Cleared first so a failed query or a non-X11 display leaves no stale position for
  // chooseMonitor.
  pointer.reset();
  if (x11) {
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    if (XQueryPointer(xdisplay, DefaultRootWindow(xdisplay), &root, &child, &rootX, &rootY, &winX,
                      &winY, &mask)) {
      pointer = PanelPlacement::Point{rootX / scale, rootY / scale};
    }
  }
  return monitors;
}

}  // namespace

std::optional<PanelPlacement::Size> WindowPlacement::usableSizeForNewWindow() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  std::optional<PanelPlacement::Point> pointer;
  const std::vector<PanelPlacement::Monitor> monitors = applicationMonitorsOf(display, pointer);
  // No pointer lets chooseMonitor fall back on its own choice; none comes back only when it finds
  // no monitor to use.
  const auto chosen = PanelPlacement::chooseMonitor(monitors, pointer);
  if (!chosen) return std::nullopt;
  const PanelPlacement::Rect& usable = monitors[*chosen].usable;
  // A work area without area counts as no answer, so callers keep their own sizes.
  if (usable.width <= 0 || usable.height <= 0) return std::nullopt;
  return PanelPlacement::Size{usable.width, usable.height};
}

std::optional<PanelPlacement::Point> WindowPlacement::pointer(Gtk::Window& window) {
  GdkSurface* surface = x11SurfaceOf(window);
  if (!surface) return std::nullopt;
  Display* display = GDK_SURFACE_XDISPLAY(surface);
  ::Window root = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &winX,
                     &winY, &mask)) {
    return std::nullopt;  // the pointer is on another screen
  }
  // Root coordinates are device pixels, the same space monitorsOf produces for place.
  return PanelPlacement::Point{rootX, rootY};
}

void WindowPlacement::place(Gtk::Window& window, PanelPlacement::Size size,
                            std::optional<PanelPlacement::Point> point, const Rule& rule) {
  GdkSurface* surface = x11SurfaceOf(window);
  // An empty rule has no origin to give, so the window stays where it is.
  if (!surface || !rule) return;
  const std::vector<PanelPlacement::Monitor> monitors = monitorsOf(surface);
  const auto chosen = PanelPlacement::chooseMonitor(monitors, point);
  if (!chosen) return;  // no monitors: the window stays where it was
  // The panel's size arrives in application pixels and is scaled before the rule sees it: a
  // 300x200 panel on a scale-2 surface is passed as 600x400, matching the monitors' device pixels.
  const int scale = gdk_surface_get_scale_factor(surface);
  const PanelPlacement::Point origin =
      rule(monitors[*chosen], {size.width * scale, size.height * scale});
  Display* display = GDK_SURFACE_XDISPLAY(surface);
  XMoveWindow(display, GDK_SURFACE_XID(surface), origin.x, origin.y);
  // Sends the move to the server now instead of leaving it in Xlib's output buffer.
  XFlush(display);
}

}  // namespace nb
