#pragma once

// The assistant's conversation model talking to the local service through a real API client:
// what the assistant's integration and GUI tests share. Header only: the support library sits
// below the application layer, and only programs that link the application include this.
#include <memory>
#include <string>
#include <utility>

#include "Nimbaro/assistant/AskNBViewModel.hpp"
#include "Nimbaro/service/APIClient.hpp"
#include "support/LocalServiceClient.hpp"

namespace nb::test {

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
