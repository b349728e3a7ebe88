#pragma once

namespace nb {

// An sRGB colour; r, g, b and the opacity a run from 0 to 1. Brand colours are written as 0-255
// integers, so fromRGB255() is the usual way to make one.
struct Color {
  double r = 0;
  double g = 0;
  double b = 0;
  double a = 1;

  static constexpr Color fromRGB255(int red, int green, int blue, double alpha = 1.0) {
    return Color{red / 255.0, green / 255.0, blue / 255.0, alpha};
  }
  static constexpr Color white(double opacity = 1.0) { return Color{1, 1, 1, opacity}; }
  static constexpr Color black(double opacity = 1.0) { return Color{0, 0, 0, opacity}; }

  constexpr bool operator==(const Color&) const = default;
};

}  // namespace nb
