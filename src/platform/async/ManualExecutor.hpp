#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "platform/async/Executor.hpp"
#include "platform/async/Task.hpp"

namespace nb {

// A main executor for tests. Work runs only inside runUntilIdle()/advance()/runUntil(); the
// virtual clock (monotonic and wall) moves only through advance(). post() is thread-safe, so
// completions from real worker threads (libcurl's transfer thread) are picked up by runUntil().
class ManualExecutor final : public Executor {
 public:
  // wallStart: the virtual wall clock's starting point, seconds since 1970.
  explicit ManualExecutor(double wallStart = 1'750'000'000.0);
  ~ManualExecutor() override;

  void post(std::function<void()> fn) override;
  TimerId postAfter(Duration delay, std::function<void()> fn) override;
  void cancelTimer(TimerId id) override;
  SteadyClock::time_point now() const override;
  double wallClockSeconds() const override;

  // Runs queued work, including work that it queues, until the queue is empty. Timers that are
  // not yet due do not run. Returns the number of jobs run.
  std::size_t runUntilIdle();
  // Moves the virtual clock forward by d, firing due timers in time order (running until idle
  // after each one), then runs until idle. False, with the rest left undone, when more jobs
  // than the spin limit ran at one instant of the virtual clock.
  bool advance(Duration d);
  // For code that sets its own timers and may set them due at once for ever: advance() then
  // stops after `jobs` jobs at one instant instead of running for ever. No limit by default.
  void setSpinLimit(std::size_t jobs);
  // Runs work as it arrives (also from other threads) until pred() is true or realTimeout of
  // real time passes. Returns pred()'s final value. Does not move the virtual clock.
  bool runUntil(const std::function<bool()>& pred,
                std::chrono::milliseconds realTimeout = std::chrono::seconds(10));
  // Number of timers still pending.
  std::size_t pendingTimers() const;
  // Sets the virtual wall clock forward (or back, for a negative d) as a clock change would:
  // the monotonic clock and the timers stay where they are.
  void jumpWallClock(Duration d);

  // Spawns the task on this executor, runs until it finishes (moving no clock) and returns its
  // value or rethrows its error. Throws std::runtime_error when the task does not finish
  // before realTimeout (it is then cancelled). Installs this executor as the main executor for
  // the call when another one (or none) is installed.
  template <class T>
  T run(Task<T> task, std::chrono::milliseconds realTimeout = std::chrono::seconds(10));

 private:
  bool runOne();
  // Runs queued work and due timers until none is left; false once more than the spin limit
  // ran at this instant (jobsNow counts them).
  bool runNow(std::size_t& jobsNow);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  struct Timer {
    SteadyClock::time_point due;
    std::function<void()> fn;
  };
  std::map<TimerId, Timer> timers_;
  TimerId nextTimer_ = 1;
  SteadyClock::time_point now_{};
  double wallStart_;
  std::optional<std::size_t> spinLimit_;
};

}  // namespace nb

#include "platform/async/ManualExecutor.inl"
