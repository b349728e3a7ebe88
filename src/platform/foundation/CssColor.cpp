/*
 * Writes a colour as CSS rgba() text: channels clamped to 0–1 and rounded to 0–255, alpha times
 * opacity clamped, three decimals.
 */
#include "platform/foundation/CssColor.hpp"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NumberFormatting.hpp"

namespace nb {

std::string cssColor(const Color& color, double opacity) {
  const auto channel = [](double v) {
    // Example: 0.5 gives lround(127.5) = 128.
    return std::to_string(static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)));
  };
  return "rgba(" + channel(color.r) + "," + channel(color.g) + "," + channel(color.b) + "," +
         NumberFormatting::fixed(std::clamp(color.a * opacity, 0.0, 1.0), 3) + ")";
}

}  // namespace nb
