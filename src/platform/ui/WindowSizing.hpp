#pragma once

#include <optional>

#include "platform/ui/Size.hpp"

namespace nb {

// The size a new scene window opens at. A window never opens larger than the usable area of
// its screen (the monitor without the desktop's panels and docks), and its minimum size gives
// way where that area is smaller than the minimum. A window that was maximized opens
// maximized again, over its last unmaximized size. No toolkit here.
struct WindowSizing {
  // What a window of the kind left behind when it last changed.
  struct Saved {
    Size size;
    bool maximized = false;
    bool operator==(const Saved&) const = default;
  };
  struct Opening {
    Size size;
    Size minimum;
    bool maximized = false;
    bool operator==(const Opening&) const = default;
  };

  WindowSizing() = delete;

  // `usable` none: the screen is not known, the sizes stand as they are. A saved size of no
  // area is ignored; a saved size below the minimum opens at the minimum.
  static Opening opening(Size defaultSize, Size minimumSize, std::optional<Size> usable,
                         std::optional<Saved> saved = std::nullopt);
};

}  // namespace nb
