#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/net/HTTPHeaders.hpp"

namespace nb {

// One HTTP request for URLSession.
struct URLRequest {
  explicit URLRequest(URL u) : url(std::move(u)) {}

  URL url;
  std::string httpMethod = "GET";
  // The request's own header fields. They take the place of the session's additional headers
  // of the same name (any case).
  HTTPHeaders headers;
  std::optional<Data> httpBody;
  // Longest wait for more data, in seconds. When set it governs instead of the session's
  // timeoutIntervalForRequest (zero or less: no such limit); when none the session's value
  // applies. The whole transfer is still limited by the session's timeoutIntervalForResource.
  std::optional<double> timeoutInterval;
  // The most bytes the answer's body may hold (counted after decompression). A longer body
  // ends the transfer with URLError::dataLengthExceedsMaximum as soon as it passes the limit
  // (an announced Content-Length above it, before any of the body is read); what was received
  // is dropped. None: no limit.
  std::optional<std::size_t> maximumBodyBytes;
  // For a body read as lines (URLSession::bytes): the most bytes one line may hold. A longer
  // line ends the stream the same way, after the lines before it. None: no limit.
  std::optional<std::size_t> maximumLineBytes;

  // Replaces a field of that name (any case), as the platform's request does.
  void setValue(std::string_view value, std::string_view forHTTPHeaderField) {
    headers.set(forHTTPHeaderField, value);
  }
  std::optional<std::string> value(std::string_view forHTTPHeaderField) const {
    return headers.value(forHTTPHeaderField);
  }
};

}  // namespace nb
