#pragma once

// A virtual clock for code that sets its own timers, which tells when that code spins: where a
// ManualExecutor would run timers due at once for ever, advance() stops after a bounded number
// of jobs at one instant and says so. Header only, so that the fuzz targets (which link no test
// support library) use it too. One thread: post() from another thread is not supported.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "platform/async/Executor.hpp"

namespace nb::test {

class SteppedClock final : public Executor {
 public:
  // More jobs than this at one instant, and the code under test is taken to spin.
  static constexpr std::size_t kMostJobsAtOneInstant = 1000;

  explicit SteppedClock(double wallStart) : wallStart_(wallStart) {}
  ~SteppedClock() override { detachAnchor(); }

  void post(std::function<void()> fn) override { queue_.push_back(std::move(fn)); }
  TimerId postAfter(Duration delay, std::function<void()> fn) override {
    const TimerId id = nextTimer_++;
    timers_.emplace(id, Timer{now_ + std::max(delay, Duration::zero()), std::move(fn)});
    return id;
  }
  void cancelTimer(TimerId id) override { timers_.erase(id); }
  SteadyClock::time_point now() const override { return now_; }
  double wallClockSeconds() const override {
    return wallStart_ + std::chrono::duration<double>(now_.time_since_epoch()).count();
  }

  // Runs the queued jobs and the timers that are due by now + d, in time order, moving the
  // clock to each. False, with the rest left undone, when more than kMostJobsAtOneInstant
  // jobs ran at one instant.
  bool advance(Duration d) {
    const SteadyClock::time_point target = now_ + std::max(d, Duration::zero());
    std::size_t jobsNow = 0;
    for (;;) {
      std::function<void()> job;
      if (!queue_.empty()) {
        job = std::move(queue_.front());
        queue_.pop_front();
      } else {
        auto due = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
          if (it->second.due <= target &&
              (due == timers_.end() || it->second.due < due->second.due)) {
            due = it;
          }
        }
        if (due == timers_.end()) break;
        if (due->second.due > now_) {
          now_ = due->second.due;
          jobsNow = 0;
        }
        job = std::move(due->second.fn);
        timers_.erase(due);
      }
      if (++jobsNow > kMostJobsAtOneInstant) return false;
      ++jobsRun_;
      job();
    }
    now_ = target;
    return true;
  }
  bool runUntilIdle() { return advance(Duration::zero()); }

  std::size_t jobsRun() const { return jobsRun_; }
  std::size_t pendingTimers() const { return timers_.size(); }
  // When the earliest timer is due, in seconds from now; none without timers.
  std::optional<double> secondsToNextTimer() const {
    std::optional<SteadyClock::time_point> first;
    for (const auto& [id, t] : timers_) {
      if (!first || t.due < *first) first = t.due;
    }
    if (!first) return std::nullopt;
    return std::chrono::duration<double>(*first - now_).count();
  }

 private:
  struct Timer {
    SteadyClock::time_point due;
    std::function<void()> fn;
  };
  std::deque<std::function<void()>> queue_;
  std::map<TimerId, Timer> timers_;
  TimerId nextTimer_ = 1;
  SteadyClock::time_point now_{};
  double wallStart_;
  std::size_t jobsRun_ = 0;
};

}  // namespace nb::test
