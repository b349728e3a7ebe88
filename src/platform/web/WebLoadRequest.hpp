#pragma once

#include <chrono>

#include "platform/foundation/URL.hpp"

namespace nb {

// A page load: the address, how the HTTP cache is used and how long the load may take to
// start showing the page.
struct WebLoadRequest {
  enum class CachePolicy {
    useProtocolCachePolicy,  // the server's caching headers decide
    reloadIgnoringCacheData,
  };

  explicit WebLoadRequest(URL u, CachePolicy policy = CachePolicy::useProtocolCachePolicy,
                          std::chrono::milliseconds timeout = std::chrono::seconds(60))
      : url(std::move(u)), cachePolicy(policy), timeoutInterval(timeout) {}

  URL url;
  CachePolicy cachePolicy;
  // When the page has not committed (begun to arrive) within this time, the load is stopped
  // and fails with WebError::Kind::timedOut. Zero or less: no limit.
  std::chrono::milliseconds timeoutInterval;

  bool operator==(const WebLoadRequest&) const = default;
};

}  // namespace nb
