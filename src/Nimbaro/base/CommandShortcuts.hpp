#pragma once

#include "platform/ui/MenuShortcut.hpp"

namespace nb {

// The keys of the menu commands that are named outside the menus too (tooltips, the sidebar's
// New Tab row, the Ask item's own title). The menus bind them (NBKeyboardCommands); the views
// that name them read them here, so they need nothing of the menus.
class CommandShortcuts {
 public:
  CommandShortcuts() = delete;

  static MenuShortcut newTab();
  static MenuShortcut toggleSidebar();
  static MenuShortcut askPanel();
};

}  // namespace nb
