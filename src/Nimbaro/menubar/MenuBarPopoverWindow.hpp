#pragma once

#include <memory>
#include <optional>
#include <string>

namespace Gtk {
class Window;
}

namespace nb {

class MenuBarPoller;
class SettingsStore;

// The menu-bar glance: a 340 × 480 undecorated panel window with the portfolio card, the top
// signals, the watchlist and the ways out (ticker pages, the watchlist tab, the dashboard, the
// assistant). Each showing asks the poller for a refresh. It goes away on Escape and when it
// loses the focus. On X11 it is a utility window kept above, with no taskbar, pager or
// window-switcher entry (the assistant panel's hints), and opens under the click; on Wayland
// the compositor places it.
// Main thread only.
class MenuBarPopoverWindow {
 public:
  // The application's glance on MenuBarPoller::shared() and SettingsStore::shared(), made on
  // first use, toggled (toggleAt).
  static void toggle(int x, int y, const std::optional<std::string>& activationToken = {});
  // The application's glance once made; else null.
  static MenuBarPopoverWindow* shared();

  MenuBarPopoverWindow(MenuBarPoller& poller, SettingsStore& settings);
  ~MenuBarPopoverWindow();
  MenuBarPopoverWindow(const MenuBarPopoverWindow&) = delete;
  MenuBarPopoverWindow& operator=(const MenuBarPopoverWindow&) = delete;

  // What a click on the tray item does: shows the glance at the click position, or hides it
  // when it is shown. `activationToken`: what the desktop gave for bringing the glance forward
  // on this click (Wayland's xdg-activation), if anything; a click that hides the glance drops
  // it.
  void toggleAt(int x, int y, const std::optional<std::string>& activationToken = {});
  void show(int x, int y, const std::optional<std::string>& activationToken = {});
  void hide();
  bool isVisible() const;
  Gtk::Window& window();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
