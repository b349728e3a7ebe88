#pragma once

#include <functional>
#include <string>

#include <gdkmm/contentprovider.h>
#include <gtkmm/dragsource.h>

namespace nb {

// Lets a widget be dragged as a tab: the drag carries the tab's id as plain text, so that a
// drop target (TabDropTarget) — or any text field — receives it.
class TabDragSource {
 public:
  TabDragSource() = delete;

  // A drag source asking `tabId` for the id when a drag starts; add it to the widget with
  // add_controller(). An empty id refuses the drag.
  static Glib::RefPtr<Gtk::DragSource> make(std::function<std::string()> tabId);
  // What a drag of tab `tabId` carries: the id as text; null for an empty id.
  static Glib::RefPtr<Gdk::ContentProvider> content(const std::string& tabId);
};

}  // namespace nb
