#pragma once

namespace nb {

// The part of a monitor that windows may use (without the desktop's panels and docks), in
// screen pixels from the top-left corner of the screen.
struct WorkArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const WorkArea&) const = default;
};

}  // namespace nb
