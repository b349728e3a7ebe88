#pragma once

#include <functional>
#include <string>

#include <gtkmm/droptarget.h>

namespace nb {

// Lets a widget take a dragged tab: hands the text the drag carries (a tab id, from
// TabDragSource) to a handler that says whether it took it.
class TabDropTarget {
 public:
  // The handler gets the dropped id; false rejects the drop.
  using DropHandler = std::function<bool(const std::string& tabId)>;
  // The same, also told where the drop landed, in the widget's coordinates.
  using PlacedDropHandler = std::function<bool(const std::string& tabId, double x, double y)>;
  // Told when a drag enters (true) or leaves (false) the widget, for highlighting.
  using HoverHandler = std::function<void(bool inside)>;

  TabDropTarget() = delete;

  // A drop target for text; add it to the widget with add_controller(). An empty text is
  // rejected without asking the handler.
  static Glib::RefPtr<Gtk::DropTarget> make(DropHandler onDrop, HoverHandler onHover = {});
  static Glib::RefPtr<Gtk::DropTarget> makePlaced(PlacedDropHandler onDrop);
  // Hands a dropped value to `onDrop` when it is non-empty text; otherwise rejects it.
  static bool deliver(const Glib::ValueBase& value, const DropHandler& onDrop);
};

}  // namespace nb
