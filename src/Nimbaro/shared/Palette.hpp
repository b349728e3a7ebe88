#pragma once

#include "platform/foundation/Color.hpp"

namespace nb {

// The brand colours. Each is made once, on first use, and never changes; safe from any thread.
class Palette {
 public:
  Palette() = delete;

  static const Color& accent();         // #EA580C
  static const Color& background();     // #0D1117
  static const Color& surface();        // #161B22
  static const Color& textPrimary();    // #E6EDF3
  static const Color& textSecondary();  // #8B949E
  static const Color& bullish();        // #22C55E
  static const Color& bearish();        // #EF4444
  static const Color& neutral();        // #9CA3AF
};

}  // namespace nb
