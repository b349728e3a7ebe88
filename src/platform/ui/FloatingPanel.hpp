#pragma once

namespace Gtk {
class Window;
}

namespace nb {

// Makes an undecorated window behave as a floating panel. On X11: kept above other windows,
// on every desktop, without a taskbar or pager entry, and placed by the application under the
// pointer. Elsewhere (Wayland), where a client cannot place its windows, the compositor
// places it and only what the protocol allows is applied.
class FloatingPanel {
 public:
  FloatingPanel() = delete;

  // The window-manager hints; call once the window is realized (they are kept across hides).
  static void applyHints(Gtk::Window& window);
  // Asks the window manager again to keep the shown window above the others on every
  // desktop. The toolkit writes a window's state anew each time it shows it, without these,
  // and a request made before the window was shown is not one the window manager acts on:
  // call it each time the window has been mapped.
  static void keepAbove(Gtk::Window& window);
  // Moves the realized window, `width` wide, to the monitor under the pointer, centred, its top
  // `topInset` below the top of the monitor's usable area (both in application pixels). Does
  // nothing where windows cannot be placed.
  static void placeUnderPointer(Gtk::Window& window, int width, int topInset);
};

}  // namespace nb
