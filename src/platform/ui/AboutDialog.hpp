#pragma once

#include <string>

namespace Gtk {
class Window;
}

namespace nb {

// The standard About window of the application: its name, icon, version and copyright from
// the bundle information. One at a time; showing it again brings it to the front.
class AboutDialog {
 public:
  AboutDialog() = delete;

  static void show(const std::string& applicationName, Gtk::Window* parent);
};

}  // namespace nb
