#pragma once

#include <memory>

#include "platform/async/Executor.hpp"

namespace nb {

// The application's main executor on the default GLib main context. Posts from other
// threads wake the context; timers are GLib timeout sources on the monotonic clock.
class MainExecutor final : public Executor {
 public:
  MainExecutor();
  ~MainExecutor() override;
  MainExecutor(const MainExecutor&) = delete;
  MainExecutor& operator=(const MainExecutor&) = delete;

  void post(std::function<void()> fn) override;
  void postWhenIdle(std::function<void()> fn) override;
  TimerId postAfter(Duration delay, std::function<void()> fn) override;
  void cancelTimer(TimerId id) override;
  SteadyClock::time_point now() const override;
  double wallClockSeconds() const override;

 private:
  void postAt(int priority, std::function<void()> fn);
  struct Impl;
  std::unique_ptr<Impl> impl_;  // opaque so GLib stays out of this header
};

}  // namespace nb
