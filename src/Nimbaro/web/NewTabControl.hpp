#pragma once

#include <string_view>

namespace nb {

class WorkspaceController;

// What the New Tab button of both tab bars does and says; each bar draws its own label.
class NewTabControl {
 public:
  NewTabControl() = delete;

  static constexpr std::string_view tooltip = "New Tab (⌘T)";

  // Opens the dashboard in a new tab at the end of the active workspace and makes it active
  // (the controller titles it, makes its view and makes that view current).
  static void newTabAction(WorkspaceController& controller);
};

}  // namespace nb
