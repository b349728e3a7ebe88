#pragma once

#include <string>

namespace nb::test {

// A session bus of the test's own (a private dbus-daemon), the process's session bus while
// the object lives. Make it before anything in the process first connects to the session bus.
// Under tests/support/run-gui the process already has a private bus: then this does nothing.
class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  void* bus_ = nullptr;  // GTestDBus
  std::string address_;
};

}  // namespace nb::test
