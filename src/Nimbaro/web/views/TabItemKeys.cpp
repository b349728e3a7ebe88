/*
 * Adds a key controller to a tab item that sends the plain activation keys to `activate`, and Menu
 * or Shift+F10 to `openMenu`.
 */
#include "Nimbaro/web/views/TabItemKeys.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventcontrollerkey.h>

namespace nb {

void TabItemKeys::attach(Gtk::Widget& item) const {
  item.set_focusable(true);
  auto keys = Gtk::EventControllerKey::create();
  keys->signal_key_pressed().connect(
      [activate = activate, openMenu = openMenu](guint keyval, guint, Gdk::ModifierType state) {
        // Only Shift, Control and Alt count. Other bits, such as the lock state, do not stop a key
        // from being plain.
        const auto modifiers =
            state & (Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK |
                     Gdk::ModifierType::ALT_MASK);
        const bool plain = modifiers == Gdk::ModifierType{};
        switch (keyval) {
          case GDK_KEY_Return:
          case GDK_KEY_KP_Enter:
          case GDK_KEY_ISO_Enter:
          case GDK_KEY_space:
          case GDK_KEY_KP_Space:
            // Returning false lets the key go on to other handlers when it has modifiers or no
            // callback is set.
            if (!plain || !activate) return false;
            activate();
            return true;
          case GDK_KEY_Menu:
            if (!plain || !openMenu) return false;
            openMenu();
            return true;
          case GDK_KEY_F10:
            if (modifiers != Gdk::ModifierType::SHIFT_MASK || !openMenu) return false;
            openMenu();
            return true;
          default:
            return false;
        }
      },
      false);
  item.add_controller(keys);
}

}  // namespace nb
