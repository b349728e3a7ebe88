#pragma once

#include <nlohmann/json.hpp>

namespace nb {

// The answer of calls that expect no content: any well-formed JSON document is accepted and
// nothing of it is read.
struct EmptyResponse {
  static EmptyResponse fromJSON(const nlohmann::json&) { return {}; }
  bool operator==(const EmptyResponse&) const = default;
};

}  // namespace nb
