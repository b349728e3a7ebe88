#pragma once

// The local stand-in service of the tests (tests/fixtures/service), started as a process of
// its own on a free port for a benchmark, and ended with it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace bench {

constexpr const char* kServiceToken = "bench-token";

struct ServiceProcess {
  pid_t pid = -1;
  int port = 0;
  ServiceProcess() = default;
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;
  ~ServiceProcess() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  bool start(const char* path) {
    int out[2];
    if (pipe(out) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      execl(path, path, "--port", "0", "--token", kServiceToken, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char line[128];
    while (f && std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "LISTENING %d", &port) == 1) return true;
    }
    return false;
  }
};

}  // namespace bench
