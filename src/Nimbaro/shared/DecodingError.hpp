#pragma once

#include <stdexcept>
#include <string>

namespace nb {

// A JSON answer that does not have the shape its record expects. The message names the
// member by its coding path ("stocks[2].p") and what was wrong with it.
class DecodingError : public std::runtime_error {
 public:
  explicit DecodingError(const std::string& description) : std::runtime_error(description) {}
};

}  // namespace nb
