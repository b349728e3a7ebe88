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

  // The rules for the title strip's classes, installed once for the display.
  static void installSharedRules();
  // "rgba(r,g,b,a)" with 0-255 components.
  static std::string cssColor(const Color& color);
  // Asks for the theme's dark variant (GTK keeps one such preference per process).
  static void preferDarkTheme();
};

}  // namespace nb
