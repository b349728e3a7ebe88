#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Size.hpp"
#include "platform/ui/View.hpp"

namespace nb {

// The settings window, opened from the application menu's "Settings…" item (Control+Comma).
// One window at most: opening it again brings it to the front.
struct SettingsWindowScene {
  std::string title = "Settings";
  Size minimumSize;
  std::function<std::unique_ptr<View>()> makeContent;
};

}  // namespace nb
