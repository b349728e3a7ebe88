/*
 * Covers Task coroutines and spawn on a ManualExecutor installed for each fixture test: value,
 * void and move-only results, exceptions reaching the awaiter, laziness, single consumption and
 * TaskHandle state. The cancellation tests spawn sleeping tasks, cancel them through the handle
 * and drain the executor, checking that the pending timer is dropped at once and that each later
 * await fails. Two stress tests await long synchronous chains to show the stack does not grow, and
 * the last test shows that a task stuck in a sleep is destroyed with its executor.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/async/ManualExecutor.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;

class TaskTest : public testing::Test {
 protected:
  ManualExecutor executor;
  ScopedMainExecutor installed{executor};
};

Task<int> constant(int v) {
  co_return v;
}

// A move-only result: run has to move the value out.
Task<std::unique_ptr<std::string>> boxed(std::string s) {
  co_return std::make_unique<std::string>(std::move(s));
}

Task<int> sum(int a, int b) {
  int x = co_await constant(a);
  int y = co_await constant(b);
  co_return x + y;
}

Task<void> appendAfter(std::vector<std::string>* log, std::string what, Duration d) {
  co_await sleepFor(d);
  log->push_back(std::move(what));
}

Task<void> throwsLogic() {
  co_await constant(0);
  throw std::logic_error("broken");
}

Task<std::string> catchesAndContinues() {
  try {
    co_await throwsLogic();
  } catch (const std::logic_error& e) {
    // co_return from inside the catch block, so the task's result is the caught message.
    co_return std::string("caught ") + e.what();
  }
  co_return "not reached";
}

TEST_F(TaskTest, ValuesVoidAndMoveOnlyResults) {
  EXPECT_EQ(executor.run(sum(2, 40)), 42);
  auto p = executor.run(boxed("moved"));
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, "moved");
  std::vector<std::string> log;
  // A 0s sleep completes under run without advancing the clock.
  executor.run(appendAfter(&log, "done", 0s));
  EXPECT_EQ(log, (std::vector<std::string>{"done"}));
}

TEST_F(TaskTest, ExceptionsReachTheAwaiter) {
  EXPECT_EQ(executor.run(catchesAndContinues()), "caught broken");
  EXPECT_THROW(executor.run(throwsLogic()), std::logic_error);
}

Task<void> record(std::vector<std::string>* log, std::string what) {
  log->push_back(what);
  co_return;
}

TEST_F(TaskTest, TasksAreLazyAndSpawnNeverRunsInline) {
  std::vector<std::string> log;
  { Task<void> never = record(&log, "never"); }  // destroyed without being started
  EXPECT_TRUE(log.empty());

  // spawn only schedules the task; it starts on the next drain.
  TaskHandle h = spawn(record(&log, "spawned"));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(h.isDone());
  executor.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"spawned"}));
  EXPECT_TRUE(h.isDone());
}

TEST_F(TaskTest, AwaitingATaskTwiceFails) {
  struct Local {
    static Task<int> twice() {
      Task<int> t = constant(1);
      int first = co_await t;
      co_await t;  // already consumed
      co_return first;
    }
  };
  // The second co_await throws logic_error inside twice, and run rethrows it.
  EXPECT_THROW(executor.run(Local::twice()), std::logic_error);
}

TEST_F(TaskTest, HandleAfterCompletion) {
  TaskHandle empty;
  EXPECT_FALSE(empty.valid());
  empty.cancel();  // harmless
  EXPECT_FALSE(empty.isDone());

  std::vector<std::string> log;
  TaskHandle h = spawn(appendAfter(&log, "slept", 1s));
  ASSERT_TRUE(h.valid());
  executor.advance(1s);
  EXPECT_TRUE(h.isDone());
  h.cancel();  // after the end: nothing left to cancel
  // Cancelling after completion leaves the handle not cancelled.
  EXPECT_FALSE(h.isCancelled());
  EXPECT_EQ(log, (std::vector<std::string>{"slept"}));
}

TEST_F(TaskTest, SpawnedTaskOutlivesItsHandles) {
  std::vector<std::string> log;
  // The handle is thrown away at once, yet the task still runs to its end.
  spawn(appendAfter(&log, "a", 2s));
  { TaskHandle h = spawn(appendAfter(&log, "b", 1s)); }
  executor.advance(3s);
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));
}

TEST_F(TaskTest, SpawnAcceptsValueTasks) {
  TaskHandle h = spawn(sum(1, 2));
  executor.runUntilIdle();
  EXPECT_TRUE(h.isDone());
}

TEST_F(TaskTest, UncaughtErrorsAreReportedNotFatal) {
  testing::internal::CaptureStderr();
  // The exception has no awaiter, so it is written to stderr instead of ending the test.
  TaskHandle failing = spawn(throwsLogic());
  std::vector<std::string> log;
  TaskHandle cancelled = spawn(appendAfter(&log, "x", 1s));
  executor.runUntilIdle();
  // By now the task is suspended in its 1s sleep; ending as cancelled must not be reported as an
  // error.
  cancelled.cancel();
  executor.runUntilIdle();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(failing.isDone());
  EXPECT_TRUE(cancelled.isDone());
  EXPECT_NE(err.find("broken"), std::string::npos) << err;
  EXPECT_EQ(err.find("cancelled"), std::string::npos) << "cancellation is not an error: " << err;
}

// Cancellation reaches every await inside the spawned task, however deep.
Task<void> nested(int depth, std::vector<std::string>* log) {
  // Only the innermost frame sleeps; the outer frames await the next level down and rethrow its
  // cancellation.
  if (depth == 0) {
    co_await sleepFor(10s);
    log->push_back("woke");
    co_return;
  }
  try {
    co_await nested(depth - 1, log);
  } catch (const CancellationError&) {
    log->push_back("cancelled at " + std::to_string(depth));
    // Rethrows so that the next outer frame also sees the cancellation and logs it.
    throw;
  }
}

TEST_F(TaskTest, CancellationReachesNestedSleepsAndDropsTheTimer) {
  std::vector<std::string> log;
  TaskHandle h = spawn(nested(3, &log));
  executor.runUntilIdle();
  // Only the innermost 10s sleep holds a timer.
  ASSERT_EQ(executor.pendingTimers(), 1u);

  h.cancel();
  EXPECT_EQ(executor.pendingTimers(), 0u);  // dropped at once, not when it would have fired
  EXPECT_TRUE(h.isCancelled());
  executor.runUntilIdle();
  EXPECT_TRUE(h.isDone());
  // Logged from depth 1 outward as the error unwinds; depth 0 logs nothing, because its sleep
  // threw before "woke".
  EXPECT_EQ(log, (std::vector<std::string>{"cancelled at 1", "cancelled at 2", "cancelled at 3"}));
}

Task<void> keepsSleeping(std::vector<std::string>* log) {
  for (int i = 0; i < 3; ++i) {
    try {
      co_await sleepFor(1s);
      log->push_back("slept");
    } catch (const CancellationError&) {
      // Catching the error does not clear the cancellation: the next iteration's sleep fails at
      // once too.
      log->push_back("cancelled");
    }
  }
  log->push_back(co_await isCancelled() ? "saw cancelled" : "saw running");
  // Throws CancellationError, ending the task before "not reached".
  co_await checkCancellation();
  log->push_back("not reached");
}

TEST_F(TaskTest, CancelledTaskFailsEveryLaterAwaitAtOnce) {
  std::vector<std::string> log;
  TaskHandle h = spawn(keepsSleeping(&log));
  executor.advance(1s);
  h.cancel();
  executor.runUntilIdle();  // no clock movement needed
  EXPECT_TRUE(h.isDone());
  // One 1s sleep finished before cancel, and the other two failed at once.
  EXPECT_EQ(log, (std::vector<std::string>{"slept", "cancelled", "cancelled", "saw cancelled"}));
}

Task<int> observeCancellation() {
  bool before = co_await isCancelled();
  co_await checkCancellation();
  co_return before ? 1 : 0;
}

TEST_F(TaskTest, CancellationAwaitablesInARunningTask) {
  // A task driven by run is not cancelled, so isCancelled yields false and the check passes.
  EXPECT_EQ(executor.run(observeCancellation()), 0);
}

TEST_F(TaskTest, CancelledBeforeItStartsNeverSleeps) {
  std::vector<std::string> log;
  TaskHandle h = spawn(appendAfter(&log, "x", 1s));
  // Cancelled before its first resume, the task's sleep fails without ever setting a timer.
  h.cancel();
  executor.runUntilIdle();
  EXPECT_TRUE(h.isDone());
  EXPECT_EQ(executor.pendingTimers(), 0u);
  EXPECT_TRUE(log.empty());
}

// Long chains of awaits that complete without suspending must not grow the stack.
Task<int> countdown(int n) {
  // Each level awaits the next, 100,000 deep, and no await suspends.
  if (n == 0) co_return 0;
  co_return 1 + co_await countdown(n - 1);
}

Task<long> manySynchronousAwaits(int n) {
  long total = 0;
  // 200,000 awaits of tasks that finish without suspending, all in one loop.
  for (int i = 0; i < n; ++i) total += co_await constant(1);
  co_return total;
}

TEST_F(TaskTest, LongChainsDoNotOverflowTheStack) {
  // An overflow here would crash rather than fail, so passing shows that resumption does not nest
  // on the stack.
  EXPECT_EQ(executor.run(manySynchronousAwaits(200'000)), 200'000);
  EXPECT_EQ(executor.run(countdown(100'000)), 100'000);
}

// A task that can never be resumed (its executor goes away with the sleep pending) is torn
// down, and its locals destroyed, rather than leaked.
struct Tracker {
  // The count whose last strong owner ends up being the task frame's copy of t.
  std::shared_ptr<int> alive;
};

Task<void> sleepHolding(Tracker t) {
  co_await sleepFor(1h);
  *t.alive += 1;
}

TEST(TaskTeardown, UnreachableTaskIsDestroyedWithTheExecutor) {
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  {
    ManualExecutor executor;
    ScopedMainExecutor installed(executor);
    // alive is moved into the task, so the frame holds the only strong reference.
    TaskHandle h = spawn(sleepHolding(Tracker{std::move(alive)}));
    executor.runUntilIdle();
    // The frame is suspended in its 1h sleep and still holds the pointer.
    EXPECT_FALSE(watch.expired());
  }
  // Destroying the executor destroyed the suspended frame, which released the pointer.
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace nb
