#pragma once

#include <gtkmm.h>

#include <map>

#include "platform/widgethost/WidgetWindow.hpp"
#include "platform/widgethost/WorkArea.hpp"

namespace nb {

// All placed widgets in one window, for desktops whose compositor places every window and
// keeps none below the others (Wayland): there a window per widget would open wherever the
// compositor puts new windows, above the applications. The widgets keep the column layout of
// their places, relative to the work area's top-left corner; the window has a title bar the
// user moves it by, and opens without asking for the keyboard. Main thread.
class WidgetBoard : public Gtk::Window {
 public:
  static constexpr const char* kTitle = "Nimbaro Widgets";

  WidgetBoard();

  // Shows the widget of `window` (its frame) at its place; again for one already shown moves it.
  void put(WidgetWindow& window, const WorkArea& area);
  // Takes the widget out; unknown windows are ignored.
  void remove(WidgetWindow& window);
  // How many widgets it shows.
  std::size_t count() const { return shown_.size(); }
  // Sizes the window to its widgets, then shows it when it has any (also after the compositor
  // closed it) and hides it when it has none. It is shown without being brought forward.
  void update();

 private:
  Gtk::Fixed fixed_;
  struct Shown {
    Gtk::Widget* frame = nullptr;
    int x = 0;
    int y = 0;
  };
  std::map<WidgetWindow*, Shown> shown_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace nb
