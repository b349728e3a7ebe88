#pragma once

#include <string>

namespace nb::test {

// The bytes as lower-case hexadecimal digits, two a byte: how the local service's control
// endpoints take raw bytes inside JSON.
std::string hex(const std::string& bytes);

}  // namespace nb::test
