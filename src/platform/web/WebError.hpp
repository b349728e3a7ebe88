#pragma once

#include <optional>
#include <string>

#include "platform/foundation/URL.hpp"

namespace nb {

// Why a page load or a download did not complete.
struct WebError {
  enum class Kind {
    cancelled,          // stopped by stopLoading(), a newer load, or a cancelled download
    timedOut,           // the load did not commit within the request's time-out
    network,            // the host could not be reached, the connection broke, TLS failed
    policyInterrupted,  // a navigation decision (cancel, download) ended the load
    fileSystem,         // a download could not write its destination
    other,
  };

  Kind kind = Kind::other;
  // The engine's own error code within its domain, for logs.
  int code = 0;
  std::string domain;
  // A readable description (the platform's "localized description").
  std::string message;
  // The page or file address that failed, when known.
  std::optional<URL> failingURL;
};

}  // namespace nb
