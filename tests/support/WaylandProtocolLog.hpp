#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/ChildProcess.hpp"
#include "support/TempDir.hpp"

namespace nb::test {

// The requests of the Wayland desktop's clients as weston's debug client records them
// (`weston-debug proto`; weston runs with --debug in the tests' Wayland session,
// tests/support/gui-session NB_GUI_WAYLAND=1), from now on, into a file of its own. The
// recording ends when the object goes.
class WaylandProtocolLog {
 public:
  WaylandProtocolLog();
  ~WaylandProtocolLog();
  WaylandProtocolLog(const WaylandProtocolLog&) = delete;
  WaylandProtocolLog& operator=(const WaylandProtocolLog&) = delete;

  // What was recorded so far.
  std::string text() const;
  // The app ids the clients' windows named (xdg_toplevel.set_app_id), in order.
  std::vector<std::string> appIds() const;

 private:
  TempDir folder_{"nb-weston-proto"};
  std::filesystem::path file_;
  ChildProcess recorder_;
};

}  // namespace nb::test
