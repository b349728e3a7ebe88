#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

// Raw bytes, as stored in a defaults suite or sent over the network.
using Data = std::vector<std::uint8_t>;

inline Data dataFromString(std::string_view s) {
  return Data(s.begin(), s.end());
}
inline std::string stringFromData(const Data& d) {
  return std::string(d.begin(), d.end());
}

}  // namespace nb
