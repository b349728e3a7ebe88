#pragma once

#include <functional>
#include <memory>

namespace nb {

// Left and right button presses that go to other applications, seen without taking them from
// them. On X11 it watches the XInput 2 raw button events of the root window on a connection of
// its own (raw events reach every client that asks, whoever holds a grab) and lets through the
// presses made while the pointer is over no window of this process. Elsewhere (Wayland) a
// client sees only its own input: start() says so and nothing is seen. Main thread only.
class GlobalClickMonitor {
 public:
  enum class Button { left, right };
  using Handler = std::function<void(Button)>;

  GlobalClickMonitor();
  // Stops watching.
  ~GlobalClickMonitor();
  GlobalClickMonitor(const GlobalClickMonitor&) = delete;
  GlobalClickMonitor& operator=(const GlobalClickMonitor&) = delete;

  // Watches from now on, handing each press to `handler` on the main loop; a running watch is
  // replaced. False when this display offers no way to watch.
  bool start(Handler handler);
  // Stops watching; harmless when not watching.
  void stop();
  bool isWatching() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
