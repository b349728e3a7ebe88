#pragma once

namespace nb {

// A width and height in points (one point is one logical pixel on this platform).
struct Size {
  int width = 0;
  int height = 0;
  constexpr bool operator==(const Size&) const = default;
};

}  // namespace nb
