#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/URL.hpp"
#include "platform/net/HTTPHeaders.hpp"

namespace nb {

// The head of an HTTP answer: the final status line and its header fields. A transfer whose
// answer is not HTTP fails with URLError::badServerResponse instead of producing one.
struct HTTPURLResponse {
  int statusCode = 0;
  HTTPHeaders headers;  // as received, in order; names compare without case
  URL url;              // the URL the answer came from (the last one after redirects)

  std::optional<std::string> value(std::string_view forHTTPHeaderField) const {
    return headers.value(forHTTPHeaderField);
  }
};

}  // namespace nb
