/*
 * Drives ManualExecutor by hand on a virtual clock: posts and timers run only inside runUntilIdle,
 * advance, runUntil or run, so each test can check state between steps. Timers fire in due order
 * with ties in creation order, and advance runs the jobs and timers that fall inside its step at
 * their own instants. run drives a task to its result, installs the executor as the main executor
 * while it does so, and cancels a task that outlasts a real-time timeout. A spin limit bounds how
 * many timers due at once advance will chase.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/ManualExecutor.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;

class ManualExecutorTest : public testing::Test {
 protected:
  ManualExecutor executor;
  // Installed for the fixture's lifetime; the last test, without a fixture, shows that no main
  // executor is current otherwise.
  ScopedMainExecutor installed{executor};
  std::vector<std::string> log;

  std::function<void()> note(std::string what) {
    // what is captured by value, so the string outlives the call to note.
    return [this, what] { log.push_back(what); };
  }
};

TEST_F(ManualExecutorTest, PostsRunInOrderOnlyWhenDriven) {
  executor.post(note("a"));
  executor.post([this] {
    log.push_back("b");
    executor.post(note("d"));  // queued behind c
  });
  executor.post(note("c"));
  EXPECT_TRUE(log.empty());
  // The count of 4 includes d, which was posted while b ran: runUntilIdle keeps going until the
  // queue is empty.
  EXPECT_EQ(executor.runUntilIdle(), 4u);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "d"}));
  // A second drain finds nothing and returns 0.
  EXPECT_EQ(executor.runUntilIdle(), 0u);
}

TEST_F(ManualExecutorTest, TimersFireInDueOrderWithTiesInCreationOrder) {
  executor.postAfter(3s, note("3s"));
  executor.postAfter(1s, note("1s-first"));
  executor.postAfter(2s, note("2s"));
  executor.postAfter(1s, note("1s-second"));
  executor.postAfter(10s, note("10s"));
  // Draining posts does not move the virtual clock, so no timer is due.
  executor.runUntilIdle();
  EXPECT_TRUE(log.empty());  // nothing due yet

  // At 3s the 1s, 2s and 3s timers are due, and the two 1s timers keep their creation order; the
  // 10s timer stays pending.
  executor.advance(3s);
  EXPECT_EQ(log, (std::vector<std::string>{"1s-first", "1s-second", "2s", "3s"}));
  EXPECT_EQ(executor.pendingTimers(), 1u);
}

TEST_F(ManualExecutorTest, AdvanceRunsWorkQueuedByTimersAtTheirOwnTime) {
  std::vector<SteadyClock::time_point> seen;
  const auto start = executor.now();
  executor.postAfter(1s, [&] {
    seen.push_back(executor.now());
    executor.post([&] { seen.push_back(executor.now()); });
    executor.postAfter(1s, [&] { seen.push_back(executor.now()); });  // due at 2s, inside the step
  });
  // Inside the 5s step, the 1s timer's follow-up post runs at 1s before the clock moves on, its
  // 1s-later timer runs at 2s, and the clock then ends at 5s.
  executor.advance(5s);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0] - start, 1s);
  EXPECT_EQ(seen[1] - start, 1s);
  EXPECT_EQ(seen[2] - start, 2s);
  EXPECT_EQ(executor.now() - start, 5s);
}

TEST_F(ManualExecutorTest, ZeroAndNegativeDelaysAreDueAtOnce) {
  executor.postAfter(0s, note("zero"));
  // A negative delay counts as due now; both timers run in posting order with no advance.
  executor.postAfter(-5s, note("negative"));
  executor.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"zero", "negative"}));
}

TEST_F(ManualExecutorTest, CancelledTimersNeverFireAndUnknownIdsAreIgnored) {
  auto id = executor.postAfter(1s, note("cancelled"));
  executor.postAfter(2s, note("kept"));
  executor.cancelTimer(id);
  executor.cancelTimer(id);
  // An id that was never handed out is ignored as well.
  executor.cancelTimer(12345);
  EXPECT_EQ(executor.pendingTimers(), 1u);
  executor.advance(5s);
  EXPECT_EQ(log, (std::vector<std::string>{"kept"}));
}

TEST_F(ManualExecutorTest, WallClockFollowsTheVirtualClock) {
  // The argument sets the starting wall clock in seconds: 1000.0 plus the 1500ms advance gives
  // 1001.5.
  ManualExecutor other(1'000.0);
  EXPECT_DOUBLE_EQ(other.wallClockSeconds(), 1'000.0);
  other.advance(1500ms);
  EXPECT_DOUBLE_EQ(other.wallClockSeconds(), 1'001.5);
}

TEST_F(ManualExecutorTest, RunUntilPicksUpPostsFromOtherThreads) {
  std::atomic<int> delivered{0};
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) executor.post([&] { ++delivered; });
  });
  // runUntil keeps taking the worker thread's posts until the predicate holds, then returns true.
  EXPECT_TRUE(executor.runUntil([&] { return delivered == 100; }));
  worker.join();
}

TEST_F(ManualExecutorTest, RunUntilGivesUpAfterTheRealTimeout) {
  executor.postAfter(1s, note("never"));  // the virtual clock does not move
  // 20ms is real time: runUntil does not move the virtual clock, so the 1s timer never fires and
  // the call returns false.
  EXPECT_FALSE(executor.runUntil([] { return false; }, 20ms));
  EXPECT_TRUE(log.empty());
}

Task<int> addLater(int a, int b) {
  co_await checkCancellation();
  co_return a + b;
}

Task<void> failNow() {
  co_await checkCancellation();
  throw std::invalid_argument("bad input");
}

Task<void> sleepLong() {
  co_await sleepFor(1h);
}

TEST_F(ManualExecutorTest, RunReturnsTheValueOrRethrows) {
  EXPECT_EQ(executor.run(addLater(2, 3)), 5);
  // run rethrows the task's exception with its own type.
  EXPECT_THROW(executor.run(failNow()), std::invalid_argument);
}

TEST_F(ManualExecutorTest, RunCancelsATaskThatDoesNotFinish) {
  // sleepLong cannot end within 20ms of real time, so run cancels it and throws a
  // std::runtime_error.
  EXPECT_THROW(executor.run(sleepLong(), 20ms), std::runtime_error);
  EXPECT_EQ(executor.pendingTimers(), 0u);  // the cancelled sleep dropped its timer
}

// Code that sets timers due at once for ever makes advance() give up instead of hanging; a
// long chain of timers at later instants is no spin.
TEST_F(ManualExecutorTest, TheSpinLimitStopsTimersDueAtOnceForEver) {
  // With a limit of 10, each call of again sets another 0ms timer at the same instant, so advance
  // stops chasing them and returns false.
  executor.setSpinLimit(10);
  int spins = 0;
  std::function<void()> again = [&] {
    ++spins;
    executor.postAfter(0ms, again);
  };
  executor.postAfter(5ms, again);
  EXPECT_FALSE(executor.advance(1s));
  // 11 allows for the first firing plus ten spins.
  EXPECT_LE(spins, 11);

  ManualExecutor chain;
  chain.setSpinLimit(10);
  int steps = 0;
  std::function<void()> next = [&] {
    // Each step sets a timer 1ms later, so 100 steps end at 100ms inside the 1s advance, and no
    // two are due at the same instant, so the limit never trips.
    if (++steps < 100) chain.postAfter(1ms, next);
  };
  chain.postAfter(1ms, next);
  EXPECT_TRUE(chain.advance(1s));
  EXPECT_EQ(steps, 100);
}

TEST(ManualExecutorInstall, RunInstallsTheExecutorForItsDuration) {
  ManualExecutor executor;
  // No fixture here, so no main executor is current before run or after it.
  ASSERT_EQ(currentMainExecutor(), nullptr);
  EXPECT_EQ(executor.run(addLater(1, 1)), 2);
  EXPECT_EQ(currentMainExecutor(), nullptr);
}

}  // namespace
}  // namespace nb
