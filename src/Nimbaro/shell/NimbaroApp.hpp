#pragma once

#include <optional>

#include "platform/foundation/URL.hpp"

namespace nb {

class NimbaroApp {
 public:
  // Links are mapped by a pure function; the application's scenes come below.

  // The service page for a link of the application's own scheme "nimbaro" (any case): its host
  // and path become the page's path ("nimbaro://stock-detail?ticker=NVDA" gives
  // <service>/stock-detail?ticker=NVDA), query and fragment are kept as written. The page is
  // on the service base URL's scheme, host and port. None for any other link.
  static std::optional<URL> webURL(const URL& deepLink);

  static constexpr const char* kDeepLinkScheme = "nimbaro";
};

}  // namespace nb
