/*
 * Formats doubles with std::to_chars, which ignores the locale.
 */
#include "platform/foundation/NumberFormatting.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace nb {

std::string NumberFormatting::fixed(double value, int digits) {
  if (!std::isfinite(value)) {
    // to_chars writes these as "inf"/"nan" like printf.
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
  }
  char buf[512];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
  // A fixed text too long for the buffer, such as 1e300 with 211 or more decimals, gives
  // value_too_large and falls back to the shortest form.
  if (r.ec != std::errc()) return shortest(value);
  return std::string(buf, r.ptr);
}

std::string NumberFormatting::shortest(double value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

}  // namespace nb
