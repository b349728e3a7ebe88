#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace httplib {
class Client;
}

namespace nb::test {

// The local service (tests/fixtures/service) as a child process on 127.0.0.1, with helpers
// for its control endpoints. Started in the constructor, stopped and reaped in the destructor.
//
//   LocalService service;                          // expects the bearer token service.token()
//   service.fail("/api/profile", {{"status", 500}});
//   ... point the client at service.baseURL() ...
//   auto seen = service.requests("/api/profile");  // what the service received
class LocalService {
 public:
  struct Options {
    std::string token = "nb-test-token";
    std::vector<std::string> extraArguments;
    std::chrono::milliseconds startTimeout = std::chrono::seconds(10);
  };

  LocalService();
  explicit LocalService(Options options);
  ~LocalService();
  LocalService(const LocalService&) = delete;
  LocalService& operator=(const LocalService&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>", without a trailing "/".
  const std::string& baseURL() const { return baseURL_; }
  // baseURL() followed by path.
  std::string url(const std::string& path) const { return baseURL_ + path; }
  const std::string& token() const { return options_.token; }

  // Control endpoints; each throws std::runtime_error when the service refuses.
  void reset();
  // Makes `path` misbehave; `rule` holds status, mode, body, content_type, delay_ms, times.
  void fail(const std::string& path, nlohmann::json rule);
  void failWithStatus(const std::string& path, int status, std::optional<std::string> body = {});
  // Changes the expected token (none: every request is refused) or the chat pause.
  void setExpectedToken(std::optional<std::string> token);
  void setChatDelay(std::chrono::milliseconds delay);
  // The recorded requests (oldest first), all or those of one path.
  nlohmann::json requests(const std::optional<std::string>& path = std::nullopt) const;
  nlohmann::json state() const;
  // Polls the recorded requests until `pred` holds or the real-time timeout passes; returns
  // the last requests seen when it held, none otherwise. For effects in the other process,
  // which no test clock can drive.
  std::optional<nlohmann::json> waitForRequests(
      const std::function<bool(const nlohmann::json&)>& pred,
      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  nlohmann::json control(const std::string& method, const std::string& path,
                         const std::optional<nlohmann::json>& body) const;
  void stop();

  Options options_;
  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  int lifelineFd_ = -1;  // the service's stdin; closing it stops the service
  int port_ = 0;
  std::string baseURL_;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace nb::test
