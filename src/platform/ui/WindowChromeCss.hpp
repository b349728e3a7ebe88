#pragma once

#include <string>

#include "platform/foundation/Color.hpp"

namespace Gtk {
class Widget;
}

namespace nb {

// The CSS behind the window chrome on GTK.
class WindowChromeCss {
 public:
  WindowChromeCss() = delete;

  // The class of a window that draws its own dark appearance, whatever the application's
  // theme is; its rules come with the shared ones.
  static constexpr const char* darkWindowClass = "nb-dark";

  // The rules for the title strip's classes and the dark windows, installed once for the
  // display.
  static void installSharedRules();
  // "rgba(r,g,b,a)" with 0-255 components.
  static std::string cssColor(const Color& color);
  // Asks for the theme's dark variant (GTK keeps one such preference per process).
  static void preferDarkTheme();
};

}  // namespace nb
