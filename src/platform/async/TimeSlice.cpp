/*
 * Measures a work budget on the main executor's clock; pause suspends the task until an
 * idle-priority post resumes it, then starts the next slice.
 */
#include "platform/async/TimeSlice.hpp"

#include <functional>

#include "platform/async/Continuation.hpp"

namespace nb {

TimeSlice::TimeSlice(Duration budget) : budget_(budget), start_(mainExecutor().now()) {}

void TimeSlice::restart() {
  start_ = mainExecutor().now();
}

bool TimeSlice::due() const {
  return mainExecutor().now() - start_ >= budget_;
}

Task<void> TimeSlice::pause() {
  std::function<void(Continuation<void>)> goOnWhenIdle = [](Continuation<void> c) {
    mainExecutor().postWhenIdle([c] { c.resume(); });
  };
  co_await withContinuation<void>(goOnWhenIdle);
  restart();
}

}  // namespace nb
