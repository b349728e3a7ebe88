#pragma once

#include <string>

namespace nb {

class WorkspaceController;

// What the New Tab button of both tab bars does and says; each bar draws its own label.
class NewTabControl {
 public:
  NewTabControl() = delete;

  // "New Tab (Ctrl+T)", naming the key the menu's New Tab item is bound to.
  // What the control is called where it shows only its symbol (the reader says it).
  static std::string title();
  static std::string tooltip();
  // The key alone, as the sidebar's New Tab row shows it ("Ctrl+T").
  static std::string shortcutText();

  // Opens the dashboard in a new tab at the end of the active workspace and makes it active
  // (the controller titles it, makes its view and makes that view current).
  static void newTabAction(WorkspaceController& controller);
};

}  // namespace nb
