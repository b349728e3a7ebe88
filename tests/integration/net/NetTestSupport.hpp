#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/ManualExecutor.hpp"
#include "platform/async/Task.hpp"
#include "platform/net/URLSession.hpp"
#include "support/LocalService.hpp"

namespace nb::test {

// One local service for all tests of a suite, reset to its defaults before each test. Each
// suite names itself as Suite so that it gets a service of its own.
template <class Suite>
class WithLocalService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = std::make_unique<LocalService>(); }
  static void TearDownTestSuite() { service_.reset(); }
  void SetUp() override { service_->reset(); }

  static inline std::unique_ptr<LocalService> service_;
};

// Time-outs short enough for a test run, and JSON asked for.
inline URLSessionConfiguration testSessionConfiguration() {
  URLSessionConfiguration c;
  c.timeoutIntervalForRequest = 10;
  c.timeoutIntervalForResource = 30;
  c.httpAdditionalHeaders.set("Accept", "application/json");
  return c;
}

inline URLRequest requestFor(const std::string& url, std::string method = "GET") {
  auto parsed = URL::parse(url);
  if (!parsed) throw std::invalid_argument("not a URL: " + url);
  URLRequest request(*parsed);
  request.httpMethod = std::move(method);
  return request;
}

// What a transfer ended with, for tasks that are spawned and cancelled from the test.
struct TransferOutcome {
  bool done = false;
  std::optional<int> status;
  std::optional<int> errorCode;
  std::string body;
  std::vector<std::string> lines;
  bool headArrived = false;
};

// Loads the whole body into `out`.
Task<void> loadInto(URLSession& session, URLRequest request, std::shared_ptr<TransferOutcome> out);
// Opens a line stream and reads it to its end into `out`.
Task<void> streamInto(URLSession& session, URLRequest request,
                      std::shared_ptr<TransferOutcome> out);
// Reads every line of a stream; rethrows a transfer failure.
Task<std::vector<std::string>> readAllLines(LineStream& lines);

// The error code the task failed with (ADD_FAILURE when it succeeded).
template <class T>
int urlErrorCode(ManualExecutor& executor, Task<T> task, std::string* description = nullptr) {
  try {
    executor.run(std::move(task), std::chrono::seconds(30));
  } catch (const URLError& e) {
    if (description) *description = e.localizedDescription();
    return e.code();
  }
  ADD_FAILURE() << "the transfer succeeded";
  return 0;
}

// A TCP listener on 127.0.0.1 that answers every connection with fixed bytes and closes it:
// a server that does not speak HTTP, or one whose received bytes a test reads as they came.
class RawListener {
 public:
  explicit RawListener(std::string reply);
  ~RawListener();
  int port() const { return port_; }
  // What the last connection sent (its first read).
  std::string received() const;

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::string reply_;
  mutable std::mutex mutex_;
  std::string received_;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens.
int closedPort();

}  // namespace nb::test
