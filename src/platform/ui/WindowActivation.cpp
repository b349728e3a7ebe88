#include "platform/ui/WindowActivation.hpp"

#include <gtkmm/window.h>

// After gtkmm: Xlib's macros break glibmm's headers.
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/wayland/gdkwayland.h>
#endif

namespace nb {

void WindowActivation::bringForward(Gtk::Window& window, const std::optional<std::string>& token) {
  GtkWindow* w = window.gobj();
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(w));
  if (!surface || !window.get_visible()) {
    // Shown for the first time: the desktop takes the token with the window's first map.
    if (token) gtk_window_set_startup_id(w, token->c_str());
    window.present();
    return;
  }
  if (GDK_IS_TOPLEVEL(surface) &&
      (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED)) {
    gtk_window_unminimize(w);
  }
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_SURFACE(surface)) {
    // The request's time decides whether the window manager lets the window take the focus
    // from the one the user is in. GTK would send the time of our own last input event, or
    // the token's, either older than a focus change the window manager made since (a panel of
    // ours that closed after the click gave the focus back to another application, a
    // notification's bubble that went): the server's current time is never older.
    if (token) gtk_window_set_startup_id(w, token->c_str());  // ends the launcher's busy cursor
    gtk_window_present_with_time(w, gdk_x11_get_server_time(surface));
    return;
  }
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (token && GDK_IS_WAYLAND_SURFACE(surface)) {
    // The next focus request of this display goes with the token (xdg-activation).
    gdk_wayland_display_set_startup_notification_id(gdk_surface_get_display(surface),
                                                    token->c_str());
  }
#endif
  window.present();
}

}  // namespace nb
