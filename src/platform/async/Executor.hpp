#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace nb {

using SteadyClock = std::chrono::steady_clock;
using Duration = std::chrono::nanoseconds;

// Where main-thread work runs. The application uses MainExecutor (the GLib main context);
// tests use ManualExecutor, whose clock moves only when the test advances it.
class Executor {
 public:
  using TimerId = std::uint64_t;

  virtual ~Executor() = default;

  // Queues fn to run on the executor's thread, never inline. Safe from any thread.
  virtual void post(std::function<void()> fn) = 0;
  // Runs fn once `delay` has passed on this executor's clock. Executor thread only.
  virtual TimerId postAfter(Duration delay, std::function<void()> fn) = 0;
  // Drops a timer that has not fired yet; unknown or fired ids are ignored. Executor thread only.
  virtual void cancelTimer(TimerId id) = 0;
  // Monotonic time of this executor (virtual for ManualExecutor).
  virtual SteadyClock::time_point now() const = 0;
  // Wall-clock time in seconds since 1970-01-01 00:00 UTC (virtual for ManualExecutor).
  virtual double wallClockSeconds() const = 0;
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
