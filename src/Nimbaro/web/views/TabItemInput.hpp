#pragma once

#include <gtkmm/widget.h>

#include <functional>
#include <string>

namespace nb {

class WorkspaceController;

// What a tab's row in the sidebar and its pill in the top bar do with the pointer: one click
// activates, two rename (both ignored on the close button), the secondary button opens the
// context menu, hovering highlights, and the tab can be dragged by its id onto another tab to
// move it there.
struct TabItemInput {
  std::function<void(int presses)> clicked;
  std::function<void(double x, double y)> contextMenu;
  std::function<void()> entered;
  std::function<void()> left;

  // Adds the controllers for `tabId` to `item`; `close` is the item's close button.
  void attach(Gtk::Widget& item, const Gtk::Widget& close, const std::string& tabId,
              WorkspaceController& controller) const;
};

}  // namespace nb
