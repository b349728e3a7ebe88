/*
 * Launches this build's nimbaro program as a child process pointed at the test's local service
 * through NB_SERVICE_BASE_URL. It also counts page loads in the service's recorded requests.
 * startApplication waits up to 60 seconds for a GET of the sign-in page script before the test
 * goes on.
 */
#include "support/ApplicationGuiTest.hpp"

#include <chrono>

namespace nb::test {

std::string ApplicationGuiTest::program() {
  return std::string(NB_BINARY_DIR) + "/src/nimbaro";
}

std::size_t ApplicationGuiTest::countPageLoads(const nlohmann::json& requests,
                                               const std::string& path, const std::string& ticker) {
  std::size_t n = 0;
  for (const auto& r : requests) {
    if (r.value("method", "") != "GET" || r.value("path", "") != path) continue;
    // With a ticker, requests without a query or with a different ticker are skipped; with an
    // empty ticker, every GET of the path counts.
    if (!ticker.empty() && (!r.contains("query") || r["query"].value("ticker", "") != ticker)) {
      continue;
    }
    ++n;
  }
  return n;
}

ChildProcess::Options ApplicationGuiTest::options(std::vector<std::string> arguments) const {
  ChildProcess::Options o;
  o.arguments = std::move(arguments);
  o.setVariables["NB_SERVICE_BASE_URL"] = service.baseURL();
  return o;
}

void ApplicationGuiTest::startApplication() {
  app = std::make_unique<ChildProcess>(program(), options());
  ASSERT_TRUE(service.waitForRequests(
      [](const nlohmann::json& r) { return countPageLoads(r, "/pages/sign-in-standin.js") > 0; },
      std::chrono::seconds(60)))
      << app->standardError();
}

}  // namespace nb::test
