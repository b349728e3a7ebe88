#pragma once

#include <map>
#include <string>

#include <gtkmm.h>

#include "platform/foundation/Color.hpp"

namespace nb {

// The look the widget windows share: one style sheet for the whole host, added to the display
// once, with one rule per background colour the windows ask for. A window of its own sheet
// would add a display-wide rule that outlives it, and the rule of the last window made would
// paint the background of every other. Main thread.
class WidgetWindowStyle {
 public:
  // On the default display; made on first use and kept for the life of the process.
  static WidgetWindowStyle& shared();

  // The classes of a widget window and of its rounded frame.
  static constexpr const char* kWindowClass = "nb-widget-window";
  static constexpr const char* kFrameClass = "nb-widget-frame";
  static constexpr int kCornerRadius = 20;
  // The class that paints a frame's background in `color`.
  std::string backgroundClass(Color color);

  const Glib::RefPtr<Gtk::CssProvider>& provider() const { return provider_; }

  WidgetWindowStyle(const WidgetWindowStyle&) = delete;
  WidgetWindowStyle& operator=(const WidgetWindowStyle&) = delete;

 private:
  WidgetWindowStyle();
  void reload();

  Glib::RefPtr<Gtk::CssProvider> provider_;
  std::map<std::string, std::string> backgrounds_;  // class → colour
};

}  // namespace nb
