/*
 * Gives the fixed keys of three menu commands, all with the Command modifier: T, backslash, and
 * Shift-Space.
 */
#include "Nimbaro/base/CommandShortcuts.hpp"

namespace nb {

MenuShortcut CommandShortcuts::newTab() {
  return MenuShortcut{"t", MenuShortcut::command};
}

MenuShortcut CommandShortcuts::toggleSidebar() {
  return MenuShortcut{"\\", MenuShortcut::command};
}

MenuShortcut CommandShortcuts::askPanel() {
  return MenuShortcut{" ", MenuShortcut::command | MenuShortcut::shift};
}

}  // namespace nb
