/*
 * Starts a program with posix_spawn. It gets a copy of this process's environment edited by
 * Options, and its standard error goes into a fresh temporary file. The pid is kept until the
 * child is reaped. waitForExit polls without blocking, and terminate escalates from SIGTERM to
 * SIGKILL. Each reaping sets pid_ to -1, so running() turns false and later waits or terminations
 * do nothing. The destructor terminates the child and deletes the file.
 */
#include "support/ChildProcess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace nb::test {

ChildProcess::ChildProcess(const std::string& program, Options options) {
  char pattern[] = "/tmp/nb-child-stderr-XXXXXX";
  // mkstemp fills in the XXXXXX in place and opens the file, so pattern then holds the real path
  // kept in stderrPath_.
  const int fd = mkstemp(pattern);
  if (fd < 0) throw std::runtime_error("cannot make a file for the child's standard error");
  stderrPath_ = pattern;

  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    const auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  // Unsets are applied before sets, so a name given in both ends up set; the map also hands the
  // child its environment sorted by name.
  for (const auto& name : options.unsetVariables) env.erase(name);
  for (const auto& [name, value] : options.setVariables) env[name] = value;

  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& s : envText) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::vector<std::string> argText{program};
  argText.insert(argText.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (auto& s : argText) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
  // The child drops its copy of fd once dup2 has put the file on standard error; the parent closes
  // its own copy just after the spawn.
  posix_spawn_file_actions_addclose(&actions, fd);
  const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fd);
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }
}

ChildProcess::~ChildProcess() {
  terminate();
  if (!stderrPath_.empty()) unlink(stderrPath_.c_str());
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void ChildProcess::terminate() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // A child that exits within five seconds of SIGTERM has been reaped by waitForExit, so pid_ is
  // already -1 here.
  if (waitForExit(std::chrono::seconds(5))) return;
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

std::string ChildProcess::standardError() const {
  std::ifstream in(stderrPath_);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace nb::test
