#pragma once

#include <cstdint>

namespace nb {

// Four characters packed big-endian into 32 bits, the first one in the most significant byte.
constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
  return (std::uint32_t(static_cast<unsigned char>(code[0])) << 24) |
         (std::uint32_t(static_cast<unsigned char>(code[1])) << 16) |
         (std::uint32_t(static_cast<unsigned char>(code[2])) << 8) |
         std::uint32_t(static_cast<unsigned char>(code[3]));
}

// The identifier that comes back with every press of a registered hot key.
struct HotKeyID {
  std::uint32_t signature = 0;
  std::uint32_t id = 0;
  bool operator==(const HotKeyID&) const = default;
};

}  // namespace nb
