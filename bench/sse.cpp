// Server-sent-events benchmark.
//
// 1. Parsing throughput: 10 MB of event-stream text, cut into 16 KiB network reads, split into
//    lines and assembled into events, as the stream reader does it.
// 2. Event latency on loopback: a local HTTP service writes 1,000 events, one per millisecond,
//    each carrying the moment it was written; the consumer reads them through
//    APIClient::stream (libcurl's transfer thread, then the main executor) and notes when
//    each arrives.
//
// Prints the figures; run a release build (sanitizers distort both).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Nimbaro/service/APIClient.hpp"
#include "Nimbaro/service/SSEParser.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/net/LineSplitter.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Builds at least `bytes` of event-stream text by cycling four blocks: a comment-only keep-alive,
// a named event, a data line ended by CRLF pairs, and one event carried over two data lines. The
// loop stops after the block that crosses `bytes`, so the text runs past it by less than one
// block, which the extra 256 reserved covers.
std::string makeEventText(std::size_t bytes) {
  std::string out;
  out.reserve(bytes + 256);
  std::size_t i = 0;
  while (out.size() < bytes) {
    switch (i % 4) {
      case 0:
        out += ": keep-alive\n\n";
        break;
      case 1:
        out +=
            "event: thinking\ndata: {\"type\":\"thinking_delta\",\"delta\":\"Checking the "
            "signals and the news of the day.\"}\n\n";
        break;
      case 2:
        out +=
            "data: {\"type\":\"text\",\"content\":\"**NVDA** carries a *BUY* signal with a "
            "score of 9.2; momentum stays strong after earnings.\"}\r\n\r\n";
        break;
      default:
        out +=
            "event: followups\ndata: {\"type\":\"followups\",\ndata: \"followups\":[\"What "
            "are the main risks?\",\"Compare with AMD\"]}\n\n";
        break;
    }
    ++i;
  }
  return out;
}

void benchParsing() {
  constexpr std::size_t kBytes = 10 * 1024 * 1024;
  constexpr std::size_t kRead = 16 * 1024;
  const std::string text = makeEventText(kBytes);
  std::vector<double> seconds;
  std::size_t events = 0;
  // Seven timed runs, each with a fresh splitter and parser so no partial line or event carries
  // between runs; the event count printed is the last run's.
  for (int run = 0; run < 7; ++run) {
    auto start = Clock::now();
    nb::LineSplitter splitter;
    nb::SSEParser parser;
    std::vector<std::string> lines;
    std::size_t count = 0;
    // The text ends partway past 10 MiB, so the last read is shorter than 16 KiB; substr just
    // returns what remains.
    for (std::size_t at = 0; at < text.size(); at += kRead) {
      lines.clear();
      splitter.feed(std::string_view(text).substr(at, kRead), lines);
      for (const auto& line : lines) {
        if (parser.feed(line)) ++count;
      }
    }
    // After the last read, a line with no terminator may still sit in the splitter and an event
    // may still be open in the parser; each finish hands that over and counts only when it returns
    // true.
    std::string last;
    if (splitter.finish(last) && parser.feed(last)) ++count;
    if (parser.finish()) ++count;
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    events = count;
  }
  std::sort(seconds.begin(), seconds.end());
  // With seven sorted times, index 3 is the median and front() the best run.
  const double median = seconds[seconds.size() / 2];
  const double mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);
  std::printf(
      "SSE parsing: %.1f MB, %zu events; median of 7 runs %.1f ms = %.0f MB/s, %.2f M "
      "events/s (best %.1f ms)\n",
      mb, events, median * 1e3, mb / median, static_cast<double>(events) / median / 1e6,
      seconds.front() * 1e3);
}

// The request body for stream(): an empty JSON object, since the loopback service does nothing
// with the body.
struct NoBody {
  nlohmann::ordered_json toJSON() const { return nlohmann::ordered_json::object(); }
};

// Reads until next() yields nothing. Each event's data is a steady-clock tick count written in
// this same process, so arrival minus it is the time from write to consumer.
nb::Task<std::vector<double>> consume(nb::AsyncStream<nb::SSEEvent> stream) {
  std::vector<double> latencies;
  while (auto event = co_await stream.next()) {
    const auto arrived = Clock::now().time_since_epoch().count();
    const auto written = std::stoll(event->data);
    latencies.push_back(static_cast<double>(arrived - written) / 1e3);  // microseconds
  }
  co_return latencies;
}

// A one-shot loopback service: answers the first request with an event stream of `events`
// events, one per millisecond, each carrying the steady-clock moment it was written.
class LoopbackEventService {
 public:
  // Port 0 in the zeroed address lets the system pick a free loopback port, read back by
  // getsockname. On any failure the error is printed and no thread starts, leaving port() at 0.
  explicit LoopbackEventService(int events) : events_(events) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      std::perror("loopback service");
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting down the listener makes a serve() still blocked in accept return, so the join does
  // not wait for a client that never came.
  ~LoopbackEventService() {
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    int conn = ::accept(listener_, nullptr, nullptr);
    if (conn < 0) return;
    int one = 1;
    ::setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Reads the request head and its body (the client sends Content-Length).
    std::string request;
    char buffer[4096];
    // Stops at the blank line ending the head, or when the peer closes or errs; body bytes that
    // came in the same reads are kept but not waited for.
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(conn, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE; a short send
    // also counts as failure and ends the event loop.
    auto write = [conn](const std::string& s) {
      return ::send(conn, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
    };
    write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
    for (int i = 0; i < events_; ++i) {
      // The timestamp is taken after the sleep, at the moment of sending, so 1,000 events take at
      // least a second.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (!write("data: " + std::to_string(Clock::now().time_since_epoch().count()) + "\n\n"))
        break;
    }
    ::close(conn);
  }

  int events_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

void benchLatency() {
  constexpr int kEvents = 1000;
  LoopbackEventService service(kEvents);

  nb::ManualExecutor executor;
  nb::ScopedMainExecutor scope(executor);
  nb::APIClient client(nb::APIClient::makeSession(),
                       "http://127.0.0.1:" + std::to_string(service.port()),
                       [] { return std::shared_ptr<nb::WebView>(); });
  client.cachedToken = "bench";
  auto latencies =
      executor.run(consume(client.stream("/events", NoBody{})), std::chrono::seconds(60));

  // Nothing arrives if binding failed or the stream ended at once; the quantile lambda below needs
  // at least one value.
  if (latencies.empty()) {
    std::printf("SSE latency: no events arrived\n");
    return;
  }
  std::sort(latencies.begin(), latencies.end());
  // Nearest rank: index q·n, clamped to the last; with 1,000 values the median is index 500 and
  // p99 index 990.
  auto at = [&](double q) {
    return latencies[std::min(latencies.size() - 1,
                              static_cast<std::size_t>(q * static_cast<double>(latencies.size())))];
  };
  std::printf(
      "SSE latency (write to consumer, loopback, %zu events): median %.0f us, p99 %.0f us, "
      "max %.0f us\n",
      latencies.size(), at(0.5), at(0.99), latencies.back());
}

}  // namespace

int main() {
  benchParsing();
  benchLatency();
  return 0;
}
