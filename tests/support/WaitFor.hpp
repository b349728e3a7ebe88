#pragma once

#include <chrono>
#include <functional>

namespace nb::test {

// Asks `condition` every 100 ms until it holds or `limit` of real time has passed; its last
// answer. For what another process does (this thread's main loop does not run meanwhile:
// GuiTest::runMainLoopUntil waits while it runs).
[[nodiscard]] bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit);

}  // namespace nb::test
