#pragma once

// The assistant's conversation model talking to the local service through a real API client:
// what the assistant's integration and GUI tests share. Header only: the support library sits
// below the application layer, and only programs that link the application include this.
#include <memory>
#include <string>
#include <utility>

#include "Nimbaro/assistant/AskNBViewModel.hpp"
#include "Nimbaro/service/APIClient.hpp"
#include "platform/net/URLSession.hpp"
#include "platform/web/WebView.hpp"
#include "support/LocalService.hpp"

namespace nb::test {

// A client of the local service that already holds the service's token (no page to sign in).
inline std::unique_ptr<APIClient> localServiceClient(const LocalService& service) {
  auto client = std::make_unique<APIClient>(
      std::make_shared<URLSession>(APIClient::makeSessionConfiguration()), service.baseURL(),
      [] { return std::shared_ptr<WebView>(); });
  client->cachedToken = service.token();
  return client;
}

// The model's calls to the service made through `client`, which must outlive the model.
inline AskNBViewModel::Service askNBService(APIClient& client) {
  AskNBViewModel::Service s;
  s.stream = [&client](AskNBViewModel::Body body) {
    return client.stream(std::string(AskNBViewModel::chatPath), std::move(body));
  };
  s.postReport = [&client](SaveReportRequest request) {
    return client.post<SaveReportResponse>(std::string(AskNBViewModel::reportsPath),
                                           std::move(request));
  };
  return s;
}

}  // namespace nb::test
