#pragma once

#include <cstdint>

namespace nb {

// What a session's transfer thread is doing, read from any thread: how often it has come back
// from waiting, and whether it now waits for nothing but a command. With no transfer running
// nothing is due, and the thread sleeps until a transfer is handed in or cancelled.
struct TransferThreadActivity {
  std::uint64_t wakeups = 0;
  bool waitingForCommand = false;
};

}  // namespace nb
