#pragma once

#include <string>
#include <vector>

#include "platform/ui/CommandItem.hpp"

namespace nb {

// Menu items that a scene adds to the menus, placed relative to the standard ones. The
// application's menus are, in this order: the application menu, "File", "View", the scene's
// own top-level menus (in the order of their groups) and "Help". A standard menu that no
// group fills is left out.
struct CommandGroup {
  enum class Placement {
    // Right after the application-info item ("About …").
    afterAppInfo,
    // The File menu, in place of its standard new-item group.
    replacingNewItem,
    // The View menu, after its standard toolbar group.
    afterToolbar,
    // The Help menu, in place of its standard help group.
    replacingHelp,
    // A top-level menu of its own, titled `title`.
    menu,
  };

  Placement placement = Placement::afterAppInfo;
  std::vector<CommandItem> items;
  // The title of a top-level menu (Placement::menu); unused otherwise.
  std::string title = {};
};

}  // namespace nb
