/*
 * Starts the fixture service as a child process, learns its port from the child's stdout, and
 * talks to its control endpoints over HTTP. The constructor spawns the program with one pipe on
 * its stdout and one on its stdin, then blocks in readPort until a LISTENING line arrives. stop,
 * run by the destructor or by a failed start, drops the HTTP client, signals and reaps the child,
 * and closes both descriptors. Every control helper goes through control, which retries GETs up to
 * three times and sends POSTs once; waitForRequests polls requests until a predicate holds.
 */
#include "support/LocalService.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <httplib.h>

// Handed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace nb::test {

namespace {

// The environment variable wins over the compiled-in path; with neither, this throws before any
// pipe or process exists.
std::string servicePath() {
  if (const char* env = std::getenv("NB_FIXTURE_SERVICE")) return env;
#ifdef NB_FIXTURE_SERVICE_PATH
  return NB_FIXTURE_SERVICE_PATH;
#else
  throw std::runtime_error("LocalService: the fixture service's path is not known");
#endif
}

// Reads stdout until the "LISTENING <port>" line, or fails after `timeout` of real time.
int readPort(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string buffer;
  for (;;) {
    // Whole lines are taken off the front of the buffer; lines that are not the LISTENING line are
    // dropped, and the loop looks for another before reading more.
    auto newline = buffer.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffer.substr(0, newline);
      buffer.erase(0, newline + 1);
      // "LISTENING 8080" gives atoi("8080") = 8080; text that is not a number gives 0.
      if (line.rfind("LISTENING ", 0) == 0) return std::atoi(line.c_str() + 10);
      continue;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The deadline is fixed once, so EINTR retries and empty polls all spend the same budget.
    if (left.count() <= 0) throw std::runtime_error("LocalService: no LISTENING line in time");
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    // A poll that timed out returns 0 and loops back, so the deadline check above is what throws.
    if (n <= 0) continue;
    char chunk[256];
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    // A read of 0 bytes is end of file: the child closed its stdout, as it does when it exits.
    if (got <= 0) throw std::runtime_error("LocalService: the service exited before listening");
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace

LocalService::LocalService() : LocalService(Options{}) {}

LocalService::LocalService(Options options) : options_(std::move(options)) {
  const std::string path = servicePath();
  std::vector<std::string> args = {path, "--token", options_.token, "--exit-with-stdin"};
  args.insert(args.end(), options_.extraArguments.begin(), options_.extraArguments.end());
  std::vector<char*> argv;
  // posix_spawn wants mutable char*; the strings stay owned by args, which outlives the spawn
  // call.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // stdout brings the port line; stdin stays open while this process lives, so the service
  // stops by itself when a test dies without running destructors.
  int pipeFds[2];
  int lifeline[2];
  // Both pipes are close-on-exec, so the child keeps only the ends dup2 puts on 0 and 1, which do
  // not carry that flag.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("LocalService: pipe failed");
  if (::pipe2(lifeline, O_CLOEXEC) != 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    throw std::runtime_error("LocalService: pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, lifeline[0], STDIN_FILENO);
  // posix_spawn returns an error number instead of setting errno, hence strerror(rc) below.
  const int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  ::close(lifeline[0]);
  // This process keeps only the write end, so the child sees end of file on stdin once it is
  // closed.
  lifelineFd_ = lifeline[1];
  if (rc != 0) {
    ::close(pipeFds[0]);
    ::close(lifelineFd_);
    lifelineFd_ = -1;
    pid_ = -1;
    throw std::runtime_error("LocalService: cannot start " + path + ": " + std::strerror(rc));
  }
  stdoutFd_ = pipeFds[0];
  // A constructor that throws runs no destructor, so stop here kills and reaps the child and
  // closes both descriptors itself.
  try {
    port_ = readPort(stdoutFd_, options_.startTimeout);
  } catch (...) {
    stop();
    throw;
  }
  baseURL_ = "http://127.0.0.1:" + std::to_string(port_);
  client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
  client_->set_connection_timeout(5);
  client_->set_read_timeout(10);
}

LocalService::~LocalService() {
  stop();
}

void LocalService::stop() {
  // The HTTP client goes first, before the process it talks to.
  client_.reset();
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    // A clean stop takes a moment (workers finish); past that the service is killed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int status = 0;
    for (;;) {
      pid_t done = ::waitpid(pid_, &status, WNOHANG);
      // A waitpid error other than EINTR, such as no such child, also ends the wait.
      if (done == pid_ || (done < 0 && errno != EINTR)) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid_, SIGKILL);
        // After SIGKILL the wait blocks; it is retried only when a signal interrupts it.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }
  // Each descriptor is set to -1, so a second call to stop closes nothing twice.
  for (int* fd : {&stdoutFd_, &lifelineFd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

nlohmann::json LocalService::control(const std::string& method, const std::string& path,
                                     const std::optional<nlohmann::json>& body) const {
  // A read is asked again when its answer is cut short (seen on a loaded machine: a 200 with
  // an empty body on a kept-alive connection); a command is sent once, as sending it again
  // could apply it twice.
  const int attempts = method == "GET" ? 3 : 1;
  // The loop has no condition: each pass returns, throws, or continues while attempts remain. For
  // a GET, a transport error or a body that is not JSON on attempts 1 and 2 retries, and attempt 3
  // throws; a status other than 200 throws at once.
  for (int attempt = 1;; ++attempt) {
    httplib::Result result =
        method == "GET" ? client_->Get(path)
                        : client_->Post(path, body ? body->dump() : "{}", "application/json");
    if (!result) {
      if (attempt < attempts) continue;
      throw std::runtime_error("LocalService: " + path +
                               " failed: " + httplib::to_string(result.error()));
    }
    if (result->status != 200) {
      throw std::runtime_error("LocalService: " + path + " answered " +
                               std::to_string(result->status) + ": " + result->body);
    }
    // With exceptions off, bad JSON gives a discarded value instead of throwing.
    nlohmann::json answer = nlohmann::json::parse(result->body, nullptr, false);
    if (!answer.is_discarded()) return answer;
    if (attempt >= attempts) {
      throw std::runtime_error("LocalService: " + path + " answered no JSON: \"" +
                               result->body.substr(0, 200) + "\"");
    }
  }
}

void LocalService::reset() {
  control("POST", "/__control/reset", std::nullopt);
}

void LocalService::fail(const std::string& path, nlohmann::json rule) {
  // The "path" key of the rule is always overwritten with the argument.
  rule["path"] = path;
  control("POST", "/__control/fail", rule);
}

void LocalService::failWithStatus(const std::string& path, int status,
                                  std::optional<std::string> body) {
  nlohmann::json rule = {{"status", status}};
  if (body) rule["body"] = *body;
  fail(path, rule);
}

void LocalService::setExpectedToken(std::optional<std::string> token) {
  control("POST", "/__control/config",
          nlohmann::json{{"token", token ? nlohmann::json(*token) : nlohmann::json(nullptr)}});
}

void LocalService::setChatDelay(std::chrono::milliseconds delay) {
  control("POST", "/__control/config", nlohmann::json{{"chat_delay_ms", delay.count()}});
}

nlohmann::json LocalService::requests(const std::optional<std::string>& path) const {
  if (!path) return control("GET", "/__control/requests", std::nullopt);
  // The path is query-encoded, so a "?" or "&" in it stays part of the value.
  return control("GET", "/__control/requests?path=" + httplib::detail::encode_query_param(*path),
                 std::nullopt);
}

nlohmann::json LocalService::state() const {
  return control("GET", "/__control/state", std::nullopt);
}

std::optional<nlohmann::json> LocalService::waitForRequests(
    const std::function<bool(const nlohmann::json&)>& pred,
    std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    nlohmann::json seen = requests();
    // The predicate is checked before the deadline, so even a zero timeout asks once; the result
    // is from the last poll.
    if (pred(seen)) return seen;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace nb::test
