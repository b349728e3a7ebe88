#pragma once

#include <functional>

#include "platform/foundation/Published.hpp"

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

  // The window-manager hints a window is mapped with; call once the window is realized.
  static void applyHints(Gtk::Window& window);
  // Above other windows and on every desktop; call whenever the window has been mapped. The
  // window manager owns a mapped window's states, and GTK writes its own list when it maps the
  // window, so these are asked of the window manager each time.
  static void applyMappedStates(Gtk::Window& window);
  // True on X11 while the X server's input focus is on the window (or inside it). GTK also
  // reports a window as inactive while another client grabs the keyboard for a moment (a
  // global hotkey's press, another application's menu), which leaves the focus where it is.
  static bool holdsInputFocus(Gtk::Window& window);
  // Where the compositor tells a window whether it is the activated one (Wayland), calls
  // `changed` with that state whenever it changes on the window's surface, every surface the
  // window is realized with, for as long as the result is held. Nothing on X11, where
  // holdsInputFocus asks the server instead.
  [[nodiscard]] static Subscription followActivation(Gtk::Window& window,
                                                     std::function<void(bool)> changed);
  // Moves the realized window, `width` wide, to the monitor under the pointer, centred, its top
  // `topInset` below the top of the monitor's usable area (both in application pixels); a
  // shadow the window draws around itself lies outside those edges. Does nothing where
  // windows cannot be placed.
  static void placeUnderPointer(Gtk::Window& window, int width, int topInset);
  // False where the compositor places every window and a client cannot (Wayland).
  static bool clientPlacesWindows();
  // The style class a window carries while the display is composited: only then may it draw
  // a shadow around itself. Without a compositor the X server shows the shadow's transparent
  // margin black, so a window whose shadow follows this class loses it, with its margin, as
  // the compositor stops, and gets it back when one starts.
  static constexpr const char* compositedClass = "nb-composited";
  // Keeps `window`'s compositedClass, and whether it draws its own decoration (the shadow's
  // margin with it), in step with its display for as long as the result is held. Whenever the
  // class changes on a realized window, `marginChanged` is called once the window's surface
  // has taken its new margin, so the window can be placed again.
  [[nodiscard]] static Subscription followCompositing(Gtk::Window& window,
                                                      std::function<void()> marginChanged);
};

}  // namespace nb
