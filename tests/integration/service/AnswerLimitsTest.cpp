// What the service sends has limits: a record answer or a stream line past its limit ends the
// call with a clear error, and the memory it took goes back. The process's resident memory is
// read before, during and after each call (bounded growth is the check, not a time).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "integration/service/ServiceTestSupport.hpp"

namespace nb::test {
namespace {

using Kind = APIError::Kind;
constexpr std::size_t kMB = 1024 * 1024;

// The resident set of this process in bytes, from /proc/self/statm.
std::size_t residentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long size = 0, resident = 0;
  const int read = std::fscanf(f, "%lu %lu", &size, &resident);
  std::fclose(f);
  return read == 2 ? resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// Samples the resident set every few milliseconds while it lives; keeps the highest.
class ResidentPeak {
 public:
  ResidentPeak() : peak_(residentBytes()), sampler_([this] { sample(); }) {}
  ~ResidentPeak() {
    stop_ = true;
    sampler_.join();
  }
  std::size_t peak() const { return peak_.load(); }

 private:
  void sample() {
    while (!stop_) {
      const std::size_t now = residentBytes();
      std::size_t seen = peak_.load();
      while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::atomic<std::size_t> peak_;
  std::atomic<bool> stop_{false};
  std::thread sampler_;
};

class AnswerLimits : public ServiceClientTest {
 protected:
  // One ordinary call first, so that what every transfer sets up once (the session, its
  // thread, libcurl) is in place before memory is measured.
  void SetUp() override {
    ServiceClientTest::SetUp();
    run(client_->get<ProfileResponse>("/api/profile"));
  }

  // Runs `call` while the resident set is sampled; returns the error it failed with and
  // checks that memory grew by no more than `bound`, during and after the call.
  template <class Call>
  std::optional<APIError> measured(const char* what, Call call, std::size_t bound) {
    const std::size_t before = residentBytes();
    std::optional<APIError> error;
    std::size_t peak = 0;
    {
      ResidentPeak sampler;
      error = call();
      peak = sampler.peak();
    }
    const std::size_t after = residentBytes();
    const auto grown = [&](std::size_t v) { return v > before ? (v - before) / kMB : 0; };
    EXPECT_LE(grown(peak), bound / kMB) << what << ": peak grew by " << grown(peak) << " MB";
    EXPECT_LE(grown(after), bound / kMB) << what << ": kept " << grown(after) << " MB";
    return error;
  }
};

// The limits' own memory (a body up to the 8 MB limit, grown by doubling, and libcurl's
// buffers) with room for the allocator; far below the 100 MB and more sent.
constexpr std::size_t kBound = 40 * kMB;

TEST_F(AnswerLimits, ARecordAnswerOverItsLimitEndsTheCallAndFreesItsMemory) {
  struct Case {
    const char* name;
    std::int64_t bytes;
    bool chunked;
  } cases[] = {
      {"100 MB with its length announced", 100 * static_cast<std::int64_t>(kMB), false},
      {"400 MB in chunks", 400 * static_cast<std::int64_t>(kMB), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service().fail("/api/portfolio/snapshot",
                   {{"mode", "flood"}, {"bytes", c.bytes}, {"chunked", c.chunked}});
    auto error = measured(
        c.name,
        [&] {
          return failure(client_->post<PortfolioSnapshotResponse>(
              "/api/portfolio/snapshot", PortfolioSnapshotRequest{"user_2nbTestTrader", true}));
        },
        kBound);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::network);
    EXPECT_EQ(error->errorDescription(),
              "The server's answer is larger than the 8 MB this request accepts.");
    // The client stopped reading: the service could not write its whole answer.
    auto seen = service().waitForRequests([](const nlohmann::json& requests) {
      for (const auto& r : requests) {
        if (r.value("path", "") == "/api/portfolio/snapshot" &&
            r.value("outcome", "") == "client-closed") {
          return true;
        }
      }
      return false;
    });
    EXPECT_TRUE(seen) << service().requests("/api/portfolio/snapshot").dump();
    service().reset();
  }
  // The next call goes through as before.
  EXPECT_EQ(run(client_->get<ProfileResponse>("/api/profile")).email, "trader@example.com");
}

TEST_F(AnswerLimits, AStreamLineThatNeverEndsEndsTheStreamAndFreesItsMemory) {
  // One line of 1 GB that the service would go on writing.
  service().fail("/api/research/chat",
                 {{"mode", "flood"}, {"bytes", std::int64_t{1024} * kMB}, {"chunked", true}});
  auto error = measured(
      "endless line",
      [&]() -> std::optional<APIError> {
        StreamOutcome outcome = run(collect(client_->stream(
            "/api/research/chat", RawBody{nlohmann::ordered_json{{"message", "hello"}}})));
        EXPECT_TRUE(outcome.events.empty());
        return outcome.apiError();
      },
      kBound);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), Kind::network);
  EXPECT_EQ(error->errorDescription(),
            "The server sent a line longer than the 1 MB this stream accepts.");
}

}  // namespace
}  // namespace nb::test
