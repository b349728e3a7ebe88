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
  // The window draws its title even where the application's window chrome hides titles: a
  // window of panes has no other heading that says what it is.
  bool keepsTitleShown = true;
};

}  // namespace nb
