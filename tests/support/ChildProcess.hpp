#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nb::test {

// A program started by a test, with the test's environment plus or minus some variables and
// its standard error kept in a file. Killed and reaped when the object goes, if still running.
class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> arguments;               // without the program
    std::map<std::string, std::string> setVariables;  // added or replaced
    std::vector<std::string> unsetVariables;
  };

  ChildProcess(const std::string& program, Options options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Waits up to `timeout` for the program to end; its exit status, or none when it did not
  // end in time or was ended by a signal.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout);
  // Ends the program (SIGTERM, then SIGKILL after a grace period) and reaps it.
  void terminate();
  bool running() const { return pid_ > 0; }
  // What the program wrote to its standard error so far.
  std::string standardError() const;

 private:
  pid_t pid_ = -1;
  std::string stderrPath_;
};

}  // namespace nb::test
