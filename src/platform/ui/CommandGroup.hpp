#pragma once

#include <vector>

#include "platform/ui/CommandItem.hpp"

namespace nb {

// Menu items that a scene adds to the application menu, placed relative to the standard ones.
struct CommandGroup {
  enum class Placement {
    // Right after the application-info item ("About …").
    afterAppInfo,
  };

  Placement placement = Placement::afterAppInfo;
  std::vector<CommandItem> items;
};

}  // namespace nb
