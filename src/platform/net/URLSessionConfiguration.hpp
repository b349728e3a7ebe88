#pragma once

#include <optional>
#include <string>

#include "platform/net/HTTPHeaders.hpp"

namespace nb {

// How a URLSession talks to servers. The session has no cookie store and no cache at all:
// Set-Cookie answers are ignored and no Cookie header is ever added, every request goes to the
// network. TLS peers are always verified.
struct URLSessionConfiguration {
  // Longest wait for more data, in seconds: a transfer that receives no byte for this long
  // (connecting included) fails with URLError::timedOut. A request's own timeoutInterval takes
  // its place. Zero or less: no such limit (as for the resource limit below).
  double timeoutIntervalForRequest = 60;
  // Longest a whole transfer may take, in seconds, streams included (URLError::timedOut).
  double timeoutIntervalForResource = 7 * 24 * 3600;
  // Added to every request unless the request sets a field of the same name.
  HTTPHeaders httpAdditionalHeaders;
  // Redirects of GET and HEAD requests are followed (at most 10, never from https to http);
  // other methods hand the 3xx answer to the caller.
  bool followsRedirects = true;
  // Trust anchors (PEM file) used instead of the system's; for tests with their own certificate.
  std::optional<std::string> caFile;

  static URLSessionConfiguration defaultConfiguration() { return {}; }
};

}  // namespace nb
