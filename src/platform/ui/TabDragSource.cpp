#include "platform/ui/TabDragSource.hpp"

#include <gdkmm/contentprovider.h>

#include <utility>

namespace nb {

Glib::RefPtr<Gtk::DragSource> TabDragSource::make(std::function<std::string()> tabId) {
  auto source = Gtk::DragSource::create();
  source->set_actions(Gdk::DragAction::MOVE);
  source->signal_prepare().connect(
      [tabId = std::move(tabId)](double, double) -> Glib::RefPtr<Gdk::ContentProvider> {
        const std::string id = tabId ? tabId() : std::string();
        if (id.empty()) return {};
        Glib::Value<Glib::ustring> value;
        value.init(value.value_type());
        value.set(id);
        return Gdk::ContentProvider::create(value);
      },
      false);
  return source;
}

}  // namespace nb
