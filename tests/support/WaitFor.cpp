/*
 * Polls on the caller's thread, sleeping 100 ms between asks; once the deadline passes, the
 * condition still gets one final ask.
 */
#include "support/WaitFor.hpp"

#include <thread>

namespace nb::test {

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return condition();
}

}  // namespace nb::test
