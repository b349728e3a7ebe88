// The transfer thread of a session wakes only when something is due: with no transfer it sleeps
// until one is handed in, however long that takes.
#include <gtest/gtest.h>

#include "NetTestSupport.hpp"
#include "platform/async/MainExecutor.hpp"

namespace nb::test {
namespace {

using namespace std::chrono_literals;

class TransferThreadTest : public WithLocalService<TransferThreadTest> {
 protected:
  // Whether the session's thread comes to wait for nothing but a command (real-time limit).
  bool comesToWaitForCommand(const URLSession& session) {
    return executor_.runUntil([&] { return session.transferThreadActivity().waitingForCommand; },
                              10s);
  }

  int statusOf(URLSession& session, const std::string& path) {
    return executor_.run(session.data(requestFor(service_->url(path))), 30s).second.statusCode;
  }

  ManualExecutor executor_;
  ScopedMainExecutor scoped_{executor_};
};

TEST_F(TransferThreadTest, SleepsUntilATransferIsHandedIn) {
  URLSession idle(testSessionConfiguration());
  URLSession busy(testSessionConfiguration());

  // A new session, and one whose transfer has ended with its connection kept for the next.
  ASSERT_TRUE(comesToWaitForCommand(idle));
  ASSERT_EQ(statusOf(idle, "/__test/status?code=204"), 204);
  ASSERT_TRUE(comesToWaitForCommand(idle));
  const std::uint64_t wakeups = idle.transferThreadActivity().wakeups;

  // The other session's answer trickles in over two seconds (ten bytes, 200 ms apart): a
  // thread that woke on a timer would have woken meanwhile; this one does not.
  const auto [body, response] = executor_.run(
      busy.data(requestFor(service_->url("/__test/drip?bytes=10&delay_ms=200"))), 30s);
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(body.size(), 10u);
  EXPECT_EQ(idle.transferThreadActivity().wakeups, wakeups);
  EXPECT_TRUE(idle.transferThreadActivity().waitingForCommand);

  // A transfer handed in wakes it at once, and it goes back to sleep after.
  EXPECT_EQ(statusOf(idle, "/__test/status?code=204"), 204);
  EXPECT_GT(idle.transferThreadActivity().wakeups, wakeups);
  EXPECT_TRUE(comesToWaitForCommand(idle));
}

}  // namespace
}  // namespace nb::test
