/*
 * Hands out fixed colours built from 0–255 red, green and blue components. Each accessor builds
 * its colour in a function-local static on the first call and returns a reference that stays valid
 * for the life of the process.
 */
#include "Nimbaro/shared/Palette.hpp"

namespace nb {

const Color& Palette::accent() {
  static const Color c = Color::fromRGB255(234, 88, 12);
  return c;
}

const Color& Palette::background() {
  static const Color c = Color::fromRGB255(13, 17, 23);
  return c;
}

const Color& Palette::surface() {
  static const Color c = Color::fromRGB255(22, 27, 34);
  return c;
}

const Color& Palette::textPrimary() {
  static const Color c = Color::fromRGB255(230, 237, 243);
  return c;
}

const Color& Palette::textSecondary() {
  static const Color c = Color::fromRGB255(139, 148, 158);
  return c;
}

const Color& Palette::bullish() {
  static const Color c = Color::fromRGB255(34, 197, 94);
  return c;
}

const Color& Palette::bearish() {
  static const Color c = Color::fromRGB255(239, 68, 68);
  return c;
}

const Color& Palette::neutral() {
  static const Color c = Color::fromRGB255(156, 163, 175);
  return c;
}

}  // namespace nb
