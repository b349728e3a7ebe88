/*
 * Builds GTK drop targets that accept string values under move or copy and pass non-empty text to
 * a handler, whose boolean becomes the drop's result. Both factories go through deliver, which
 * does the type and emptiness checks. make can also report hover changes, and makePlaced also
 * forwards the drop position.
 */
#include "platform/ui/TabDropTarget.hpp"

#include <utility>

namespace nb {

Glib::RefPtr<Gtk::DropTarget> TabDropTarget::make(DropHandler onDrop, HoverHandler onHover) {
  auto target = Gtk::DropTarget::create(Glib::Value<Glib::ustring>::value_type(),
                                        Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
  target->signal_drop().connect(
      [onDrop = std::move(onDrop), onHover](const Glib::ValueBase& value, double, double) {
        // Clears the hover highlight before the handler runs, whatever the drop's outcome.
        if (onHover) onHover(false);
        return deliver(value, onDrop);
      },
      false);
  if (onHover) {
    target->signal_enter().connect(
        [onHover](double, double) {
          onHover(true);
          // Entering always proposes MOVE, so a hovered drag is shown as a move rather than a
          // copy.
          return Gdk::DragAction::MOVE;
        },
        false);
    target->signal_leave().connect([onHover] { onHover(false); });
  }
  return target;
}

Glib::RefPtr<Gtk::DropTarget> TabDropTarget::makePlaced(PlacedDropHandler onDrop) {
  auto target = Gtk::DropTarget::create(Glib::Value<Glib::ustring>::value_type(),
                                        Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
  target->signal_drop().connect(
      [onDrop = std::move(onDrop)](const Glib::ValueBase& value, double x, double y) {
        // The placed handler is wrapped as a plain DropHandler that captures x and y by reference;
        // it only lives for this deliver call. A null onDrop rejects the drop through the && short
        // circuit.
        return deliver(value, [&](const std::string& id) { return onDrop && onDrop(id, x, y); });
      },
      false);
  return target;
}

bool TabDropTarget::deliver(const Glib::ValueBase& value, const DropHandler& onDrop) {
  // A value that does not hold a string is rejected before the handler sees it.
  if (!G_VALUE_HOLDS_STRING(value.gobj())) return false;
  const char* text = g_value_get_string(value.gobj());
  // A null pointer, an empty string and a missing handler each reject the drop.
  if (!text || !*text || !onDrop) return false;
  return onDrop(std::string(text));
}

}  // namespace nb
