#pragma once

namespace Gtk {
class Window;
}

namespace nb {

// Where the compositor places every window (Wayland), a window without a parent opens at a
// corner or an edge of the screen, above nothing in particular. A window that stands for
// another one is made transient for it there, so that the compositor puts it over that window.
class TransientPlacement {
 public:
  TransientPlacement() = delete;

  // Where the compositor places the windows: makes `window` transient for the most recently
  // active shown main window of the application, else for another shown window of the process
  // without a parent of its own (none: no parent). Where the application places its windows
  // itself, nothing changes.
  static void standOverOwner(Gtk::Window& window);
};

}  // namespace nb
