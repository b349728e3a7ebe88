#pragma once

#include <gtkmm/widget.h>

#include <functional>

namespace nb {

// What a tab's row in the sidebar and its pill in the top bar do with the keyboard: the item
// takes the focus (Tab and the arrow keys reach it), Return, Enter and Space activate it, and
// the Menu key or Shift+F10 opens its menu, as on this desktop's other items with a menu.
struct TabItemKeys {
  std::function<void()> activate;
  std::function<void()> openMenu;

  // Makes `item` focusable and adds its key controller.
  void attach(Gtk::Widget& item) const;
};

}  // namespace nb
