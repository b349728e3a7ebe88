/*
 * Writes each byte as two lower-case hex digits, high nibble first, so 0x3a becomes "3a".
 */
#include "support/Hex.hpp"

namespace nb::test {

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

}  // namespace nb::test
