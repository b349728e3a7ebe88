/*
 * Runs test work only when the test drives it. A mutex-guarded deque of posted jobs and a map of
 * timers keyed by increasing id are both drained by runOne, which takes queued jobs before due
 * timers. advance walks a virtual clock from one timer's due time to the next, draining at each
 * instant under an optional spin limit. runUntil waits on a condition variable for posts from real
 * threads. The wall clock is a start offset plus the virtual monotonic time.
 */
#include "platform/async/ManualExecutor.hpp"

#include <utility>
#include <vector>

namespace nb {

ManualExecutor::ManualExecutor(double wallStart) : wallStart_(wallStart) {}

ManualExecutor::~ManualExecutor() {
  detachAnchor();
  // Dropping the remaining work may tear down tasks that can no longer run, and their
  // clean-up may queue more; take everything out first so no container is changed while
  // it is being destroyed.
  for (;;) {
    // The swapped-out locals are destroyed at the end of each round, outside the lock, where their
    // destructors may post again; the loop ends only once a round finds both containers empty.
    std::deque<std::function<void()>> queue;
    std::map<TimerId, Timer> timers;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty() && timers_.empty()) break;
      queue.swap(queue_);
      timers.swap(timers_);
    }
  }
}

void ManualExecutor::post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  // Ends a runUntil wait early when work arrives from another thread.
  wake_.notify_all();
}

Executor::TimerId ManualExecutor::postAfter(Duration delay, std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  const TimerId id = nextTimer_++;
  // A negative delay is clamped, so the timer is due at once: with now_ at 5 s and a delay of -1
  // s, it is due at 5 s.
  timers_.emplace(id, Timer{now_ + std::max(delay, Duration::zero()), std::move(fn)});
  return id;
}

void ManualExecutor::cancelTimer(TimerId id) {
  std::function<void()> dropped;  // destroyed outside the lock
  std::lock_guard lock(mutex_);
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  dropped = std::move(it->second.fn);
  timers_.erase(it);
}

SteadyClock::time_point ManualExecutor::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

double ManualExecutor::wallClockSeconds() const {
  std::lock_guard lock(mutex_);
  // now_ starts at the clock's epoch, so wallStart 1,750,000,000 with now_ 2.5 s past it gives
  // 1,750,000,002.5.
  return wallStart_ + std::chrono::duration<double>(now_.time_since_epoch()).count();
}

void ManualExecutor::jumpWallClock(Duration d) {
  std::lock_guard lock(mutex_);
  wallStart_ += std::chrono::duration<double>(d).count();
}

bool ManualExecutor::runOne() {
  std::function<void()> job;
  {
    std::lock_guard lock(mutex_);
    if (!queue_.empty()) {
      job = std::move(queue_.front());
      queue_.pop_front();
    } else {
      // The earliest due timer; ties go to the one created first (the lower id).
      auto due = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.due <= now_ && (due == timers_.end() || it->second.due < due->second.due)) {
          due = it;
        }
      }
      if (due == timers_.end()) return false;
      job = std::move(due->second.fn);
      timers_.erase(due);
    }
  }
  // The job runs outside the lock so it can post or set timers itself; an empty function still
  // counts as a job run.
  if (job) job();
  return true;
}

std::size_t ManualExecutor::runUntilIdle() {
  std::size_t count = 0;
  while (runOne()) ++count;
  return count;
}

void ManualExecutor::setSpinLimit(std::size_t jobs) {
  spinLimit_ = jobs;
}

bool ManualExecutor::runNow(std::size_t& jobsNow) {
  for (;;) {
    // The count must exceed the limit: with a limit of 3, four jobs run, and the check before a
    // fifth returns false.
    if (spinLimit_ && jobsNow > *spinLimit_) return false;
    if (!runOne()) return true;
    ++jobsNow;
  }
}

bool ManualExecutor::advance(Duration d) {
  std::size_t jobsNow = 0;
  if (!runNow(jobsNow)) return false;
  SteadyClock::time_point target;
  {
    std::lock_guard lock(mutex_);
    // target is fixed before any timer fires, so timers set during this advance that fall due by
    // target also fire in this call, and later ones stay pending.
    target = now_ + std::max(d, Duration::zero());
  }
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      auto next = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.due <= target &&
            (next == timers_.end() || it->second.due < next->second.due)) {
          next = it;
        }
      }
      if (next == timers_.end()) {
        now_ = target;
        break;
      }
      // jobsNow resets only when the clock really moves; timers due at the current instant share
      // one spin count.
      if (next->second.due > now_) {
        now_ = next->second.due;
        jobsNow = 0;
      }
    }
    if (!runNow(jobsNow)) return false;
  }
  return runNow(jobsNow);
}

bool ManualExecutor::runUntil(const std::function<bool()>& pred,
                              std::chrono::milliseconds realTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + realTimeout;
  for (;;) {
    runUntilIdle();
    if (pred()) return true;
    std::unique_lock lock(mutex_);
    // Waits only for posted jobs, not timers, since the virtual clock stays put here.
    const bool woke = wake_.wait_until(lock, deadline, [this] { return !queue_.empty(); });
    // At the real deadline, one last drain gives pred a final chance.
    if (!woke) {
      lock.unlock();
      runUntilIdle();
      return pred();
    }
  }
}

std::size_t ManualExecutor::pendingTimers() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

}  // namespace nb
