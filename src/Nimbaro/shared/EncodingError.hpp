#pragma once

#include <stdexcept>
#include <string>

namespace nb {

// A record that cannot be written as JSON (a number that is not finite, a date beyond any
// calendar, text that is not UTF-8). The message names the member by its coding path.
class EncodingError : public std::runtime_error {
 public:
  explicit EncodingError(const std::string& description) : std::runtime_error(description) {}
};

}  // namespace nb
