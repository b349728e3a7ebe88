#pragma once

#include <functional>
#include <string>
#include <vector>

namespace nb {

// What the desktop's search asks of the application beyond the results themselves.
struct SearchActivation {
  // The user chose the result with this unique identifier.
  std::function<void(const std::string& uniqueIdentifier)> activateResult;
  // The user asked to see every result in the application itself.
  std::function<void(const std::vector<std::string>& terms)> launchSearch;
};

}  // namespace nb
