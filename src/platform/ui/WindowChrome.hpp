#pragma once

#include <optional>

#include "platform/foundation/Color.hpp"

namespace nb {

// How a window frames its content. The fields follow the desktop vocabulary the application
// is written in; each one notes what it becomes on GTK.
struct WindowChrome {
  enum class Appearance { light, dark };

  // GTK never groups windows into tabs; kept so that a window reports what it was asked.
  bool tabbingDisallowed = false;
  // No line between the title area and the content.
  bool titlebarSeparatorHidden = false;
  // The title area draws no background of its own; the window's background shows through.
  bool titlebarTransparent = false;
  // The window's background colour (CSS on the window); none keeps the theme's.
  std::optional<Color> backgroundColor;
  // The content reaches under the title area instead of starting below it.
  bool fullSizeContent = false;
  // The window's own appearance; none follows the application's. GTK has one dark-theme
  // preference per process, so a dark window asks for the dark variant of the theme.
  std::optional<Appearance> appearance;
  // The title text is not drawn (the window keeps its title for the task switcher).
  bool titleHidden = false;
  // Blurred backdrop layers of the title area are switched off. GTK draws none, so this is
  // only recorded.
  bool backdropMaterialHidden = false;

  bool operator==(const WindowChrome&) const = default;
};

}  // namespace nb
