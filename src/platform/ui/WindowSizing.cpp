/*
 * Computes a scene window's opening size, minimum and maximized flag from its defaults, its saved
 * state and the usable screen area, clamping the minimum and the chosen size to that area.
 */
#include "platform/ui/WindowSizing.hpp"

#include <algorithm>

namespace nb {

namespace {

Size within(Size size, std::optional<Size> usable) {
  // An unknown or empty usable area leaves the size unclamped.
  if (!usable || usable->width <= 0 || usable->height <= 0) return size;
  return {std::min(size.width, usable->width), std::min(size.height, usable->height)};
}

}  // namespace

WindowSizing::Opening WindowSizing::opening(Size defaultSize, Size minimumSize,
                                            std::optional<Size> usable,
                                            std::optional<Saved> saved) {
  Opening out;
  out.minimum = within(minimumSize, usable);
  Size wanted = defaultSize;
  // A saved size is raised to the clamped minimum, then clamped to the screen: saved 300x200,
  // minimum 800x600, usable 1280x720 give 800x600.
  if (saved && saved->size.width > 0 && saved->size.height > 0) {
    wanted = {std::max(saved->size.width, out.minimum.width),
              std::max(saved->size.height, out.minimum.height)};
  }
  out.size = within(wanted, usable);
  out.maximized = saved && saved->maximized;
  return out;
}

}  // namespace nb
