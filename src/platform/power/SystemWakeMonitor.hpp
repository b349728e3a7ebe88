#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Published.hpp"

namespace nb {

// Tells when time moved on without the program's timers seeing it: the machine came back from
// a suspend (logind's PrepareForSleep with false on the system bus: the monotonic clock, which
// timers run on, stood still meanwhile), or the wall clock was set (a timer file the kernel
// cancels when the realtime clock jumps). Watching starts with the first observer and stops
// with the last. Without a system bus or logind only clock changes are told. Main thread.
class SystemWakeMonitor {
 public:
  enum class Reason { resumed, clockChanged };

  static SystemWakeMonitor& shared();

  SystemWakeMonitor();
  ~SystemWakeMonitor();
  SystemWakeMonitor(const SystemWakeMonitor&) = delete;
  SystemWakeMonitor& operator=(const SystemWakeMonitor&) = delete;

  [[nodiscard]] Subscription observe(std::function<void(Reason)> handler);

  // Whether a PrepareForSleep signal's argument means the machine has just resumed (false);
  // true means it is about to sleep.
  static bool isResume(bool preparingForSleep) { return !preparingForSleep; }

 private:
  struct Impl;
  void startWatching();
  void stopWatching();
  std::unique_ptr<Impl> impl_;
  Signal<Reason> wakes_;
};

}  // namespace nb
