/*
 * Tests for withContinuation, which turns callback-style work into a Task. The start function
 * receives a Continuation, and the task ends with whatever was passed to the first resume or
 * resumeThrowing. Resumption is posted to the installed ManualExecutor, never run inside resume.
 * Among racing threads only the first resumption counts. Dropping every copy without resuming
 * fails the await with ContinuationDroppedError. withCancellableContinuation adds an onCancel
 * callback that runs when the awaiting task is cancelled, while the task still waits for the work
 * to resume it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/Continuation.hpp"
#include "platform/async/ManualExecutor.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;

class ContinuationTest : public testing::Test {
 protected:
  ManualExecutor executor;
  ScopedMainExecutor installed{executor};
};

// Keeps the continuation handed to some callback-style work.
template <class T>
struct Pending {
  // The continuation is kept so the test can resume it later, either from the test itself or from
  // other threads.
  std::optional<Continuation<T>> continuation;
  std::function<void(Continuation<T>)> starter() {
    return [this](Continuation<T> c) { continuation.emplace(std::move(c)); };
  }
};

template <class T>
Task<void> awaitInto(Task<T> task, std::optional<T>* value, std::string* error) {
  try {
    value->emplace(co_await std::move(task));
  } catch (const std::exception& e) {
    *error = e.what();
  }
}

// Awaits `work` in a task of its own, which keeps the value or the failure's text, and runs
// the executor until that task waits.
void startAwaiting(ManualExecutor& executor, Pending<int>& work, std::optional<int>& value,
                   std::string& error) {
  spawn(awaitInto(withContinuation<int>(work.starter()), &value, &error));
  executor.runUntilIdle();
}

TEST_F(ContinuationTest, ResumesOnTheExecutorNeverInline) {
  Pending<int> work;
  std::optional<int> value;
  std::string error;
  startAwaiting(executor, work, value, error);
  ASSERT_TRUE(work.continuation);
  work.continuation->resume(7);
  // value stays unset until the executor runs the posted resumption.
  EXPECT_FALSE(value);  // posted, not run inside resume()
  EXPECT_TRUE(work.continuation->isResumed());
  executor.runUntilIdle();
  EXPECT_EQ(value, 7);
  EXPECT_EQ(error, "");
}

TEST_F(ContinuationTest, ResumedInsideStartAndMoveOnlyValues) {
  auto task = withContinuation<std::unique_ptr<int>>(
      [](Continuation<std::unique_ptr<int>> c) { c.resume(std::make_unique<int>(5)); });
  auto result = executor.run(std::move(task));
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, 5);
}

TEST_F(ContinuationTest, FirstResumeWinsAmongConcurrentThreads) {
  for (int round = 0; round < 20; ++round) {
    Pending<int> work;
    std::optional<int> value;
    std::string error;
    startAwaiting(executor, work, value, error);
    ASSERT_TRUE(work.continuation);

    // go holds every thread back until all eight are ready. Even-numbered threads resume with
    // their number, and odd-numbered ones resume with an error.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&, t, c = *work.continuation] {
        while (!go) std::this_thread::yield();
        if (t % 2 == 0) {
          c.resume(t);
        } else {
          c.resumeThrowing(std::make_exception_ptr(std::runtime_error("failed")));
        }
      });
    }
    go = true;
    for (auto& th : threads) th.join();
    // The test's own copy is dropped so that no continuation outlives the round.
    work.continuation.reset();
    // The executor runs exactly one job, the single resumption that won. value and error are then
    // checked to make sure exactly one of them was set.
    EXPECT_EQ(executor.runUntilIdle(), 1u) << "exactly one resumption";
    EXPECT_NE(value.has_value(), !error.empty()) << "exactly one outcome";
  }
}

TEST_F(ContinuationTest, DroppedWithoutResumeFailsTheAwait) {
  std::vector<std::thread> workers;
  struct Case {
    const char* name;
    std::function<void(Continuation<int>)> start;
  };
  const Case cases[] = {
      {"ignored inside start", [](Continuation<int>) {}},
      {"copies dropped later on another thread",
       [&workers](Continuation<int> c) {
         // Both copies are dropped on the worker by assigning a null continuation. The await fails
         // only after the last copy goes, even on another thread.
         workers.emplace_back([first = c, second = c]() mutable {
           first = Continuation<int>(nullptr);
           second = Continuation<int>(nullptr);
         });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(executor.run(withContinuation<int>(c.start)), ContinuationDroppedError);
  }
  // The workers capture the vector by reference, so they are joined only after every case has run.
  for (auto& w : workers) w.join();
}

TEST_F(ContinuationTest, ErrorsFromTheWorkOrFromStartingIt) {
  EXPECT_THROW(executor.run(withContinuation<int>([](Continuation<int> c) {
    c.resumeThrowing(std::make_exception_ptr(std::invalid_argument("work")));
  })),
               std::invalid_argument);
  EXPECT_THROW(executor.run(withContinuation<int>(
                   [](Continuation<int>) { throw std::domain_error("could not start"); })),
               std::domain_error);
  // A result delivered before start fails stands.
  EXPECT_EQ(executor.run(withContinuation<int>([](Continuation<int> c) {
    // The value is passed before start throws, so the exception is ignored and the result is 3.
    c.resume(3);
    throw std::domain_error("late failure");
  })),
            3);
}

TEST_F(ContinuationTest, VoidContinuation) {
  Pending<void> work;
  bool done = false;
  struct Local {
    static Task<void> run(Task<void> t, bool* done) {
      co_await std::move(t);
      *done = true;
    }
  };
  spawn(Local::run(
      withContinuation<void>([&](Continuation<void> c) { work.continuation.emplace(c); }), &done));
  executor.runUntilIdle();
  ASSERT_TRUE(work.continuation);
  // Resuming from another thread only posts the resumption, and runUntil runs the executor until
  // the task sets done.
  std::thread([c = *work.continuation] { c.resume(); }).join();
  EXPECT_TRUE(executor.runUntil([&] { return done; }));
}

class CancellableContinuationTest : public ContinuationTest {
 protected:
  Pending<int> work;
  int cancelCalls = 0;
  std::optional<int> value;
  std::string error;

  TaskHandle start() {
    return spawn(
        awaitInto(withCancellableContinuation<int>(work.starter(), [this] { ++cancelCalls; }),
                  &value, &error));
  }
};

// cancel calls onCancel right away. The task then waits until the work resumes it, here with a
// CancellationError whose text is "cancelled". A second cancel does not call onCancel again.
TEST_F(CancellableContinuationTest, CancelCallsOnCancelAndTheWorkStillCompletesTheAwait) {
  TaskHandle h = start();
  executor.runUntilIdle();
  h.cancel();
  EXPECT_EQ(cancelCalls, 1);
  executor.runUntilIdle();
  EXPECT_FALSE(h.isDone()) << "waits for the work to answer";
  work.continuation->resumeThrowing(std::make_exception_ptr(CancellationError()));
  executor.runUntilIdle();
  EXPECT_TRUE(h.isDone());
  EXPECT_EQ(error, "cancelled");
  h.cancel();
  EXPECT_EQ(cancelCalls, 1);
}

TEST_F(CancellableContinuationTest, AlreadyCancelledRunsOnCancelRightAfterStart) {
  TaskHandle h = start();
  // Cancelled before start has run, onCancel waits until start has handed the work its
  // continuation. A value given afterwards is still delivered.
  h.cancel();  // before the task has even started
  EXPECT_EQ(cancelCalls, 0);
  executor.runUntilIdle();
  EXPECT_TRUE(work.continuation) << "start still runs";
  EXPECT_EQ(cancelCalls, 1);
  work.continuation->resume(9);
  executor.runUntilIdle();
  EXPECT_EQ(value, 9);
}

TEST_F(CancellableContinuationTest, NoOnCancelOnceResumed) {
  TaskHandle h = start();
  executor.runUntilIdle();
  // Once a resumption is queued, a cancel does not call onCancel, and the value 1 arrives.
  work.continuation->resume(1);  // resumption queued, task not yet running
  h.cancel();
  executor.runUntilIdle();
  EXPECT_EQ(cancelCalls, 0);
  EXPECT_EQ(value, 1);
}

}  // namespace
}  // namespace nb
