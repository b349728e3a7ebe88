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
  // The URL the answer came from (the last one after redirects); "about:blank" in a response
  // that was only declared, so that callers can keep one before the answer is in.
  URL url = blankURL();

  std::optional<std::string> value(std::string_view forHTTPHeaderField) const {
    return headers.value(forHTTPHeaderField);
  }

  static const URL& blankURL() {
    static const URL blank = *URL::parse("about:blank");
    return blank;
  }
};

}  // namespace nb
