#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Nimbaro/service/APIClient.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/net/URLSession.hpp"
#include "support/LocalService.hpp"

namespace nb::test {

// The answer of /__test/echo: the request as the service received it.
struct EchoAnswer {
  nlohmann::json raw;

  static EchoAnswer fromJSON(const nlohmann::json& j) { return {j}; }
  std::optional<std::string> header(const std::string& name) const;
  bool operator==(const EchoAnswer&) const = default;
};

// A request record of any shape, for endpoints of the test routes.
struct RawBody {
  nlohmann::ordered_json json;
  nlohmann::ordered_json toJSON() const { return json; }
};

struct StreamOutcome {
  std::vector<SSEEvent> events;
  std::exception_ptr error;  // null when the stream finished normally

  // The error as APIError; none when it finished normally or failed otherwise.
  std::optional<APIError> apiError() const;
};

// Reads the stream to its end, or stops (dropping the stream) after `stopAfter` events.
Task<StreamOutcome> collect(AsyncStream<SSEEvent> stream, std::size_t stopAfter = SIZE_MAX);

// One local service for the whole suite; each test gets its own executor, session and client
// holding the service's token.
class ServiceClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  static LocalService& service() { return *service_; }

  // A client on its own session (with its own configuration when given).
  std::unique_ptr<APIClient> makeClient(
      std::optional<URLSessionConfiguration> configuration = std::nullopt);

  template <class T>
  T run(Task<T> task) {
    return executor_.run(std::move(task), std::chrono::seconds(20));
  }
  // The APIError the task fails with; a test failure when it succeeds or fails otherwise.
  template <class T>
  std::optional<APIError> failure(Task<T> task) {
    try {
      run(std::move(task));
      ADD_FAILURE() << "the call succeeded";
    } catch (const APIError& e) {
      return e;
    } catch (const std::exception& e) {
      ADD_FAILURE() << "failed with another error: " << e.what();
    }
    return std::nullopt;
  }

  ManualExecutor executor_;
  std::optional<ScopedMainExecutor> scope_;
  std::unique_ptr<APIClient> client_;

 private:
  static inline std::unique_ptr<LocalService> service_;
};

}  // namespace nb::test
