#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nb {

// The stored combination in the design's values (virtual key code 49 = Space; modifier bits
// 256 Command, 512 Shift, 2048 Option, 4096 Control) and its counterparts on this desktop.
// Command becomes Ctrl, as everywhere in the application's menus; Option becomes Alt and
// Control becomes Super, so that no two design modifiers fall on one key.
struct KeyCombination {
  static constexpr std::uint32_t command = 256;
  static constexpr std::uint32_t shift = 512;
  static constexpr std::uint32_t option = 2048;
  static constexpr std::uint32_t control = 4096;

  // X11 modifier masks (X.h values).
  static constexpr unsigned x11Shift = 1 << 0;
  static constexpr unsigned x11Control = 1 << 2;
  static constexpr unsigned x11Mod1 = 1 << 3;  // Alt
  static constexpr unsigned x11Mod4 = 1 << 6;  // Super

  struct X11 {
    unsigned long keysym = 0;
    unsigned modifiers = 0;
    bool operator==(const X11&) const = default;
  };

  // None when the key code is not in the table or a modifier bit has no counterpart.
  static std::optional<X11> toX11(std::uint32_t keyCode, std::uint32_t modifiers);
  // The trigger text of the freedesktop shortcuts format ("CTRL+SHIFT+space"), or none.
  static std::optional<std::string> toTrigger(std::uint32_t keyCode, std::uint32_t modifiers);
};

}  // namespace nb
