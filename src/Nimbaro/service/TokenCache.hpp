#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/Date.hpp"

namespace nb {

// The service client's cache of the session token that the page pushes (the page bridge
// stores every push; the client reads it before each request). Main thread only.
class TokenCache {
 public:
  // Keeps a pushed token and its expiry together; none forgets the token (signed out), an
  // absent expiry means the token does not run out.
  void storeToken(std::optional<std::string> token, std::optional<Date> expiresAt) {
    cachedToken = std::move(token);
    cachedTokenExpiresAt = expiresAt;
  }

  std::optional<std::string> cachedToken;
  std::optional<Date> cachedTokenExpiresAt;

 protected:
  ~TokenCache() = default;
};

}  // namespace nb
