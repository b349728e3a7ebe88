#pragma once

// An API client of the local service that already holds the service's token (no page to sign
// in). Header only: the support library sits below the application layer, and only programs
// that link the application include this.
#include <memory>
#include <optional>

#include "Nimbaro/service/APIClient.hpp"
#include "platform/net/URLSession.hpp"
#include "platform/web/WebView.hpp"
#include "support/LocalService.hpp"

namespace nb::test {

inline std::unique_ptr<APIClient> localServiceClient(
    const LocalService& service, std::optional<URLSessionConfiguration> configuration = {}) {
  auto client = std::make_unique<APIClient>(
      std::make_shared<URLSession>(configuration.value_or(APIClient::makeSessionConfiguration())),
      service.baseURL(), [] { return std::shared_ptr<WebView>(); });
  client->cachedToken = service.token();
  return client;
}

}  // namespace nb::test
