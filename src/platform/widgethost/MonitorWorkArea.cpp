/*
 * Finds the primary monitor's usable rectangle. It prefers the X11 primary monitor, falls back to
 * the display's first monitor, and reads the X11 work area or else the plain monitor geometry.
 */
#include "platform/widgethost/MonitorWorkArea.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include <memory>

namespace nb {

namespace {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

}  // namespace

std::optional<WorkArea> MonitorWorkArea::primary() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = nullptr;
  // g_list_model_get_item returns a new reference, which is dropped when first goes out of scope.
  // The X11 primary monitor needs no release.
  std::unique_ptr<GdkMonitor, ObjectUnref> first;  // the list's reference
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display)) {
    monitor = gdk_x11_display_get_primary_monitor(GDK_X11_DISPLAY(display));
  }
#endif
  if (monitor == nullptr) {
    GListModel* monitors = gdk_display_get_monitors(display);
    if (g_list_model_get_n_items(monitors) > 0) {
      first.reset(GDK_MONITOR(g_list_model_get_item(monitors, 0)));
      monitor = first.get();
    }
  }
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle r{};
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_MONITOR(monitor)) {
    gdk_x11_monitor_get_workarea(monitor, &r);
  } else {
    // An X11 display can still report a monitor that is not an X11 monitor, and then only its
    // geometry is available.
    gdk_monitor_get_geometry(monitor, &r);
  }
#else
  gdk_monitor_get_geometry(monitor, &r);
#endif
  // An empty or zero-sized rectangle gives none, not a zero-sized work area.
  if (r.width <= 0 || r.height <= 0) return std::nullopt;
  return WorkArea{r.x, r.y, r.width, r.height};
}

}  // namespace nb
