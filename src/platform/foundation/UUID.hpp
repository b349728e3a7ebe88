#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nb {

// A random (version 4) UUID.
class UUID {
 public:
  static UUID random();
  static std::optional<UUID> parse(std::string_view text);  // either case
  // Canonical 36-character text in upper case: "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
  std::string uuidString() const;
  bool operator==(const UUID&) const = default;

 private:
  std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace nb
