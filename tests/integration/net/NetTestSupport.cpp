/*
 * Network-test helpers: two coroutines run a URLSession request and write the status, body or
 * lines, or the URLError code, into a shared TransferOutcome, then set done; another drains a line
 * stream into a vector. RawListener serves one fixed reply per connection on a loopback port from
 * a background thread, keeping the last request it read; closedPort gives a loopback port that
 * refuses connections.
 */
#include "NetTestSupport.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace nb::test {

// done is set on success and on URLError alike; any other exception escapes without setting it.
Task<void> loadInto(URLSession& session, URLRequest request, std::shared_ptr<TransferOutcome> out) {
  try {
    auto [body, response] = co_await session.data(std::move(request));
    out->status = response.statusCode;
    out->body = stringFromData(body);
  } catch (const URLError& e) {
    out->errorCode = e.code();
  }
  out->done = true;
}

Task<void> streamInto(URLSession& session, URLRequest request,
                      std::shared_ptr<TransferOutcome> out) {
  try {
    BytesResult result = co_await session.bytes(std::move(request));
    // Set once the response head is in, before any line, so a test can tell a stalled head from a
    // stalled body.
    out->headArrived = true;
    out->status = result.response.statusCode;
    while (auto line = co_await result.lines.next()) out->lines.push_back(*line);
  } catch (const URLError& e) {
    out->errorCode = e.code();
  }
  out->done = true;
}

Task<std::vector<std::string>> readAllLines(LineStream& lines) {
  std::vector<std::string> all;
  while (auto line = co_await lines.next()) all.push_back(*line);
  co_return all;
}

namespace {

// Port 0 lets the kernel choose a free port, which getsockname then reads back into `port`.
int listenOnLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

RawListener::RawListener(std::string reply) : reply_(std::move(reply)) {
  fd_ = listenOnLoopback(port_);
  ::listen(fd_, 8);
  // The accept loop polls in 50 ms steps so it sees stopping_ and lets the destructor's join
  // return.
  thread_ = std::thread([this] {
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      // Read what the client sent first, so that closing does not reset the connection.
      char buffer[4096];
      pollfd c{client, POLLIN, 0};
      // Waits up to a second for the request; only one recv of at most 4096 bytes is kept.
      if (::poll(&c, 1, 1000) > 0) {
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        std::lock_guard lock(mutex_);
        received_.assign(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
      }
      (void)::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      ::shutdown(client, SHUT_WR);
      ::close(client);
    }
  });
}

RawListener::~RawListener() {
  stopping_ = true;
  thread_.join();
  ::close(fd_);
}

std::string RawListener::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

// The port was free a moment ago but has no listener now.
int closedPort() {
  int port = 0;
  int fd = listenOnLoopback(port);
  ::close(fd);  // bound but never listening: connections are refused
  return port;
}

}  // namespace nb::test
