/*
 * Chooses a parent for a window so the compositor puts the window over it. The first choice is a
 * visible main window of the application other than the window itself, in mainWindows() order;
 * failing that, any visible toplevel with no parent. With neither, any earlier parent is removed.
 */
#include "platform/ui/TransientPlacement.hpp"

#include <gtkmm.h>

#include "platform/ui/Application.hpp"
#include "platform/ui/FloatingPanel.hpp"
#include "platform/ui/Window.hpp"

namespace nb {

void TransientPlacement::standOverOwner(Gtk::Window& window) {
  // Where the application places windows itself, the window is left untouched.
  if (FloatingPanel::clientPlacesWindows()) return;
  Gtk::Window* owner = nullptr;
  if (Application* application = Application::current()) {
    for (const auto& main : application->mainWindows()) {
      // The dynamic_cast skips main windows that are not Gtk::Window objects.
      auto* candidate = dynamic_cast<Gtk::Window*>(main.get());
      if (candidate && candidate != &window && candidate->get_visible()) {
        owner = candidate;
        break;
      }
    }
  }
  if (!owner) {
    for (Gtk::Window* candidate : Gtk::Window::list_toplevels()) {
      // Requiring no parent of its own keeps the window from being stacked over another transient
      // window, such as a dialog.
      if (candidate != &window && candidate->get_visible() && !candidate->get_transient_for()) {
        owner = candidate;
        break;
      }
    }
  }
  if (owner) {
    window.set_transient_for(*owner);
  } else {
    window.unset_transient_for();
  }
}

}  // namespace nb
