#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace nb {

using SteadyClock = std::chrono::steady_clock;
using Duration = std::chrono::nanoseconds;

// Where main-thread work runs. The application uses MainExecutor (the GLib main context);
// tests use ManualExecutor, whose clock moves only when the test advances it.
class Executor {
 public:
  using TimerId = std::uint64_t;

  // A handle on an executor that outlives it. Work posted through the anchor once the executor
  // is gone is dropped instead of reaching freed memory: a transfer that completes on its own
  // thread after the main loop has ended (at quit, or after a test's executor is torn down)
  // finds no executor and does nothing. Any thread.
  class Anchor {
   public:
    explicit Anchor(Executor* executor) : executor_(executor) {}
    Anchor(const Anchor&) = delete;
    Anchor& operator=(const Anchor&) = delete;

    // Posts fn when the executor is still there; false (fn dropped) when it is gone.
    bool post(std::function<void()> fn);
    // Called by the executor as it goes; waits for a post that is under way.
    void detach();

   private:
    std::mutex mutex_;
    Executor* executor_;
  };

  Executor() : anchor_(std::make_shared<Anchor>(this)) {}
  virtual ~Executor() { anchor_->detach(); }
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  const std::shared_ptr<Anchor>& anchor() const { return anchor_; }

  // Queues fn to run on the executor's thread, never inline. Safe from any thread.
  virtual void post(std::function<void()> fn) = 0;
  // Like post(), but fn waits while anything more urgent is due: on the GLib main loop it
  // runs below the toolkit's layout and paint. Executor thread only.
  virtual void postWhenIdle(std::function<void()> fn) { post(std::move(fn)); }
  // Runs fn once `delay` has passed on this executor's clock. Executor thread only.
  virtual TimerId postAfter(Duration delay, std::function<void()> fn) = 0;
  // Drops a timer that has not fired yet; unknown or fired ids are ignored. Executor thread only.
  virtual void cancelTimer(TimerId id) = 0;
  // Monotonic time of this executor (virtual for ManualExecutor).
  virtual SteadyClock::time_point now() const = 0;
  // Wall-clock time in seconds since 1970-01-01 00:00 UTC (virtual for ManualExecutor).
  virtual double wallClockSeconds() const = 0;

 protected:
  // Every executor calls this first in its destructor, before its own members go, so that no
  // post through the anchor reaches a half-destroyed executor.
  void detachAnchor() { anchor_->detach(); }

 private:
  std::shared_ptr<Anchor> anchor_;
};

// The process's main executor; installed by the application or a test before first use.
// Returns nullptr when none is installed.
Executor* currentMainExecutor();
// Same, but aborts with a clear message when none is installed.
Executor& mainExecutor();
void setMainExecutor(Executor* executor);

// Installs an executor as the main executor for a scope and restores the previous one after.
class ScopedMainExecutor {
 public:
  explicit ScopedMainExecutor(Executor& executor);
  ~ScopedMainExecutor();
  ScopedMainExecutor(const ScopedMainExecutor&) = delete;
  ScopedMainExecutor& operator=(const ScopedMainExecutor&) = delete;

 private:
  Executor* previous_;
};

}  // namespace nb
