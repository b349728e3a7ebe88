#pragma once

#include <chrono>

#include "platform/async/Executor.hpp"
#include "platform/async/Task.hpp"

namespace nb {

// Work on the main thread that goes through many items in one turn of the main loop (the
// events of a stream that arrived all at once) gives the loop back once it has run for its
// budget, so that input, frames and other work get their turn before it goes on:
//
//   TimeSlice slice;
//   while (...) {
//     if (slice.due()) co_await slice.pause();
//     const bool waits = !stream.ready();
//     auto item = co_await stream.next();
//     if (waits) slice.restart();  // the loop ran while it waited
//     handle(item);
//   }
//
// Time is the main executor's clock: under a ManualExecutor it stands still while the work
// runs, so a slice never ends in unit tests.
class TimeSlice {
 public:
  static constexpr Duration defaultBudget = std::chrono::milliseconds(8);

  explicit TimeSlice(Duration budget = defaultBudget);

  // A new slice begins now: the work has just come back from waiting.
  void restart();
  // True when the slice has run for its budget.
  bool due() const;
  // Lets the main loop run what is due, the toolkit's layout and paint included (the work
  // goes on from Executor::postWhenIdle), then begins a new slice.
  Task<void> pause();

 private:
  Duration budget_;
  SteadyClock::time_point start_;
};

}  // namespace nb
