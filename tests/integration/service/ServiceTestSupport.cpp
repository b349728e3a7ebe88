/*
 * Implements the shared fixture and its helpers: one LocalService lives for the whole suite, while
 * each test installs its executor as main, resets the service's rules and gets a fresh client from
 * localServiceClient. TearDown releases the client first, then runs the executor until idle, and
 * removes the scope only after that.
 */
#include "integration/service/ServiceTestSupport.hpp"

#include <utility>

#include "platform/net/HTTPHeaders.hpp"
#include "support/LocalServiceClient.hpp"

namespace nb::test {

std::optional<std::string> EchoAnswer::header(const std::string& name) const {
  for (const auto& field : raw.at("headers")) {
    if (HTTPHeaders::namesEqual(field.at(0).get<std::string>(), name)) {
      return field.at(1).get<std::string>();
    }
  }
  return std::nullopt;
}

std::optional<APIError> StreamOutcome::apiError() const {
  if (!error) return std::nullopt;
  try {
    // Rethrowing is the only way to see the type inside an exception_ptr; any exception other than
    // APIError gives none.
    std::rethrow_exception(error);
  } catch (const APIError& e) {
    return e;
  } catch (...) {
    return std::nullopt;
  }
}

Task<StreamOutcome> collect(AsyncStream<SSEEvent> stream, std::size_t stopAfter) {
  StreamOutcome out;
  try {
    // Reaching stopAfter leaves the loop without reading further; a null event is the stream's
    // normal end.
    while (out.events.size() < stopAfter) {
      auto event = co_await stream.next();
      if (!event) break;
      out.events.push_back(std::move(*event));
    }
  } catch (...) {
    out.error = std::current_exception();
  }
  co_return out;
}

void ServiceClientTest::SetUpTestSuite() {
  service_ = std::make_unique<LocalService>();
}

void ServiceClientTest::TearDownTestSuite() {
  service_.reset();
}

void ServiceClientTest::SetUp() {
  scope_.emplace(executor_);
  service().reset();
  client_ = makeClient();
}

void ServiceClientTest::TearDown() {
  client_.reset();
  executor_.runUntilIdle();
  scope_.reset();
}

std::unique_ptr<APIClient> ServiceClientTest::makeClient(
    std::optional<URLSessionConfiguration> configuration) {
  return localServiceClient(service(), std::move(configuration));
}

}  // namespace nb::test
