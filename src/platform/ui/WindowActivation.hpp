#pragma once

#include <optional>
#include <string>

namespace Gtk {
class Window;
}  // namespace Gtk

namespace nb {

// Brings a window of this process in front of the user's windows, as an answer to the user's
// own action somewhere else (a link, a notification's button, a search result, a click in
// another of our windows): un-minimized, raised and given the keyboard focus. Main thread.
class WindowActivation {
 public:
  WindowActivation() = delete;

  // `token`: what the desktop gave for this request, an xdg-activation token (Wayland) or a
  // startup id (X11). On X11 the window manager is asked with the server's current time; a
  // Wayland compositor without a token decides from the user's last input into our windows.
  static void bringForward(Gtk::Window& window, const std::optional<std::string>& token);
};

}  // namespace nb
