/*
 * Exercises MainExecutor on a real GLib main loop on the default context. Each test posts jobs or
 * timers, runs the loop through the fixture and stops it from inside a posted job. The fixture
 * installs the executor as the main executor for its own lifetime, and the task test relies on
 * that. runLoop arms a ten-second guard that quits the loop and fails the test if no job ever
 * does. The lifetime test uses no fixture, to show that work queued by a destroyed executor is
 * dropped.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/MainExecutor.hpp"
#include "platform/async/Task.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;

// Deleter so that unique_ptr releases the loop with g_main_loop_unref rather than delete.
struct LoopUnref {
  void operator()(GMainLoop* l) const { g_main_loop_unref(l); }
};

// A real GLib main loop on the default context, with a safety stop so a broken executor
// fails the test instead of hanging it.
class MainExecutorTest : public testing::Test {
 protected:
  MainExecutor executor;
  // Declared after executor, so it is destroyed first and uninstalls before the executor goes
  // away.
  ScopedMainExecutor installed{executor};
  // nullptr selects the default GMainContext; FALSE creates the loop not yet running.
  std::unique_ptr<GMainLoop, LoopUnref> loop{g_main_loop_new(nullptr, FALSE)};
  bool timedOut = false;

  void quit() { g_main_loop_quit(loop.get()); }

  void runLoop() {
    // Guard source on the default context: it sets timedOut and quits, so a hung executor fails
    // the test instead of blocking the run.
    guint guard = g_timeout_add_seconds(
        10,
        [](gpointer self) -> gboolean {
          auto* t = static_cast<MainExecutorTest*>(self);
          t->timedOut = true;
          t->quit();
          return G_SOURCE_REMOVE;
        },
        this);
    g_main_loop_run(loop.get());
    // A guard that fired already removed itself by returning G_SOURCE_REMOVE, so only a guard that
    // never fired is removed here.
    if (!timedOut) g_source_remove(guard);
    ASSERT_FALSE(timedOut) << "the loop was never stopped";
  }
};

TEST_F(MainExecutorTest, PostsRunInOrderFromTheLoopNeverInline) {
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) executor.post([&order, i] { order.push_back(i); });
  // The quitting job is posted last, so the five numbered jobs run before it if order holds.
  executor.post([this] { quit(); });
  // Nothing has run inside post: posting never runs a job inline.
  EXPECT_TRUE(order.empty());
  runLoop();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(MainExecutorTest, PostFromAnotherThreadWakesTheLoop) {
  std::atomic<bool> ranOnMain{false};
  const auto mainThread = std::this_thread::get_id();
  std::thread worker;
  executor.post([&] {
    // Started once the loop is running and blocked in its poll.
    worker = std::thread([&] {
      executor.post([&] {
        ranOnMain = std::this_thread::get_id() == mainThread;
        quit();
      });
    });
  });
  runLoop();
  // worker was assigned inside a job run on this thread, so it is joinable once the loop returns.
  worker.join();
  EXPECT_TRUE(ranOnMain);
}

TEST_F(MainExecutorTest, TimersFireAndCancelledOnesDoNot) {
  std::vector<std::string> fired;
  // At 1ms this would fire before the 2ms timer; cancelling it before the loop runs leaves only
  // "timer" in the log.
  auto dropped = executor.postAfter(1ms, [&] { fired.push_back("cancelled"); });
  executor.postAfter(2ms, [&] {
    fired.push_back("timer");
    quit();
  });
  executor.cancelTimer(dropped);
  executor.cancelTimer(dropped);  // unknown now: ignored
  runLoop();
  EXPECT_EQ(fired, (std::vector<std::string>{"timer"}));
}

Task<void> sleepThenQuit(std::vector<std::string>* log, std::function<void()> cancelMe,
                         GMainLoop* loop) {
  co_await sleepFor(3ms);
  log->push_back("slept");
  cancelMe();  // posts the cancellation, which reaches the next sleep
  try {
    co_await sleepFor(1h);
  } catch (const CancellationError&) {
    log->push_back("cancelled");
  }
  // Reached only after the cancelled sleep threw and was caught; the coroutine has no fixture
  // pointer, so it quits the loop directly.
  g_main_loop_quit(loop);
}

TEST_F(MainExecutorTest, TasksSleepAndCancelOnTheLoop) {
  std::vector<std::string> log;
  const auto start = executor.now();
  // Shared so that cancelMe, built before spawn returns, can still reach the TaskHandle that spawn
  // stores into it.
  auto handle = std::make_shared<TaskHandle>();
  *handle = spawn(sleepThenQuit(
      &log, [this, handle] { executor.post([handle] { handle->cancel(); }); }, loop.get()));
  runLoop();
  // The first 3ms sleep must have passed on the executor's clock before the loop stopped.
  EXPECT_GE(executor.now() - start, 3ms);
  EXPECT_TRUE(handle->isDone());
  EXPECT_EQ(log, (std::vector<std::string>{"slept", "cancelled"}));
}

// The gone executor's post and zero-delay timer are queued before it is destroyed; running a fresh
// executor's loop for 5ms shows that neither fires.
TEST(MainExecutorLifetime, WorkLeftByAGoneExecutorDoesNotRun) {
  bool ran = false;
  {
    MainExecutor gone;
    gone.post([&ran] { ran = true; });
    gone.postAfter(0ms, [&ran] { ran = true; });
  }
  MainExecutor executor;
  auto loop = std::unique_ptr<GMainLoop, LoopUnref>(g_main_loop_new(nullptr, FALSE));
  // The only thing that stops this loop; 5ms gives any leftover source time to dispatch first.
  executor.postAfter(5ms, [&] { g_main_loop_quit(loop.get()); });
  g_main_loop_run(loop.get());
  EXPECT_FALSE(ran);
}

TEST_F(MainExecutorTest, AThrowingJobIsReportedAndTheLoopGoesOn) {
  // The executor reports each job's exception on stderr; the quit timer still firing shows the
  // loop went on after both throws.
  testing::internal::CaptureStderr();
  executor.post([] { throw std::runtime_error("job failed"); });
  executor.postAfter(1ms, [] { throw std::runtime_error("timer failed"); });
  executor.postAfter(2ms, [this] { quit(); });
  runLoop();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("job failed"), std::string::npos) << err;
  EXPECT_NE(err.find("timer failed"), std::string::npos) << err;
}

TEST_F(MainExecutorTest, WallClockIsTheSystemClock) {
  const double before =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const double seen = executor.wallClockSeconds();
  EXPECT_GE(seen, before);
  // A one-minute bound allows for slow machines and still rejects a different clock or epoch.
  EXPECT_LT(seen, before + 60.0);
}

}  // namespace
}  // namespace nb
