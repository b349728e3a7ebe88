/*
 * Builds GTK drag sources whose payload is a tab id as a string value. The id is fetched from a
 * callback only when a drag is prepared, so it is the current one at drag time.
 */
#include "platform/ui/TabDragSource.hpp"

#include <utility>

namespace nb {

Glib::RefPtr<Gtk::DragSource> TabDragSource::make(std::function<std::string()> tabId) {
  auto source = Gtk::DragSource::create();
  source->set_actions(Gdk::DragAction::MOVE);
  source->signal_prepare().connect(
      [tabId = std::move(tabId)](double, double) {
        // A null callback counts as an empty id, and content then returns a null provider, which
        // refuses the drag.
        return content(tabId ? tabId() : std::string());
      },
      false);
  return source;
}

Glib::RefPtr<Gdk::ContentProvider> TabDragSource::content(const std::string& tabId) {
  if (tabId.empty()) return {};
  Glib::Value<Glib::ustring> value;
  value.init(value.value_type());
  value.set(tabId);
  return Gdk::ContentProvider::create(value);
}

}  // namespace nb
