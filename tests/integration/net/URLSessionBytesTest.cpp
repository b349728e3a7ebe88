// Streamed transfers of URLSession read as lines, with real libcurl against the local service.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "NetTestSupport.hpp"
#include "platform/net/LineSplitter.hpp"
#include "support/Hex.hpp"
#include "support/LocalService.hpp"

namespace nb::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Byte streams and the lines they must give. Each is also sent cut at every byte, which puts
// a cut inside every CR LF and inside every multi-byte UTF-8 character.
struct SplitCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> lines;
};

// The table is a function-local static, so the splitter test and the network test read the same
// cases, built once. "cr then cr lf" shows a CR followed by a CR LF giving two breaks, "x" and "".
// "trailing cr at end" shows a final CR ending "tail" without adding an empty line after it.
const std::vector<SplitCase>& splitCases() {
  static const std::vector<SplitCase> cases = {
      {"lf", {"data: a\n\n"}, {"data: a", ""}},
      {"crlf", {"data: a\r\n\r\n"}, {"data: a", ""}},
      {"cr alone", {"data: a\r\rnext"}, {"data: a", "", "next"}},
      {"mixed breaks", {"a\r\nb\nc\rd\n"}, {"a", "b", "c", "d"}},
      {"crlf cut between cr and lf", {"one\r", "\ntwo\r", "\n"}, {"one", "two"}},
      {"cr then cr lf", {"x\r", "\r\n"}, {"x", ""}},
      {"lf cr is two breaks", {"x\n\ry"}, {"x", "", "y"}},
      {"empty lines kept", {"\n\n\n"}, {"", "", ""}},
      {"last line without break", {"data: a\n", "data: la", "st"}, {"data: a", "data: last"}},
      {"trailing cr at end", {"tail\r"}, {"tail"}},
      {"utf-8 cut inside characters",
       {"data: \xe2\x82", "\xac \xf0\x9f", "\x93\x88\n"},
       {"data: \xe2\x82\xac \xf0\x9f\x93\x88"}},
      {"invalid utf-8 passes", {"\xff\xfe\n\xc3\n"}, {"\xff\xfe", "\xc3"}},
      {"nothing", {}, {}},
  };
  return cases;
}

// Every chunk is fed in turn, and finish adds the last line only when it had no break. In
// "nothing" and "trailing cr at end", finish has no line left and returns false, so nothing extra
// is added.
std::vector<std::string> splitLocally(const std::vector<std::string>& chunks) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  for (const auto& c : chunks) splitter.feed(c, lines);
  std::string last;
  if (splitter.finish(last)) lines.push_back(last);
  return lines;
}

// Each byte becomes a one-byte string, so the stream's content is kept but every chunk boundary is
// replaced by a boundary after each byte: {"ab", "c"} becomes {"a", "b", "c"}.
std::vector<std::string> everyByte(const std::vector<std::string>& chunks) {
  std::vector<std::string> bytes;
  for (const auto& c : chunks) {
    for (char b : c) bytes.emplace_back(1, b);
  }
  return bytes;
}

TEST(LineSplitterTest, EveryCutOfEveryStreamGivesTheSameLines) {
  for (const auto& c : splitCases()) {
    std::string all;
    for (const auto& chunk : c.chunks) all += chunk;
    EXPECT_EQ(splitLocally({all}), c.lines) << c.name;
    EXPECT_EQ(splitLocally(everyByte(c.chunks)), c.lines) << c.name << " (byte by byte)";
    // i and j both run to all.size() inclusive, so the three pieces include every case where one
    // or two of them are empty. For the 4 bytes "x\r\r\n" this gives 15 pairs of cuts.
    for (std::size_t i = 0; i <= all.size(); ++i) {
      for (std::size_t j = i; j <= all.size(); ++j) {
        std::vector<std::string> pieces = {all.substr(0, i), all.substr(i, j - i), all.substr(j)};
        EXPECT_EQ(splitLocally(pieces), c.lines) << c.name << " cut at " << i << "," << j;
      }
    }
  }
}

class URLSessionBytesTest : public WithLocalService<URLSessionBytesTest> {
 protected:
  static URLSessionConfiguration configuration() { return testSessionConfiguration(); }

  // The route reads the same spec as in the limits test, but the delay between pieces is a
  // parameter here so that tests can trickle a body slowly.
  URLRequest chunksRequest(const std::vector<std::string>& chunks, int delayMs) {
    json spec = {{"chunks_hex", json::array()}, {"delay_ms", delayMs}};
    for (const auto& c : chunks) spec["chunks_hex"].push_back(hex(c));
    URLRequest r = requestFor(service_->url("/__test/chunks"), "POST");
    r.httpBody = dataFromString(spec.dump());
    return r;
  }

  // The request's Accept replaces the session's application/json for this stream. The 120-second
  // timeoutInterval is this request's own idle time-out and overrides the session's 10 seconds.
  URLRequest chatRequest() {
    URLRequest r = requestFor(service_->url("/api/research/chat"), "POST");
    r.setValue("application/json", "Content-Type");
    r.setValue("text/event-stream", "Accept");
    r.setValue("Bearer " + service_->token(), "Authorization");
    r.timeoutInterval = 120;
    json body = {{"user_id", "user_2nbTestTrader"},
                 {"message", "How is NVDA doing?"},
                 {"ticker", "NVDA"},
                 {"mode", "chat"},
                 {"request_type", "chat"},
                 {"platform", "macos"}};
    r.httpBody = dataFromString(body.dump());
    return r;
  }

  // This needs two runs: the first ends when the head is in, and the second reads the lines to
  // their end. A transfer failure is rethrown by readAllLines and so leaves this function as an
  // exception.
  std::vector<std::string> readAll(URLRequest r) {
    BytesResult result = executor_.run(session_.bytes(std::move(r)), 30s);
    return executor_.run(readAllLines(result.lines), 30s);
  }

  ManualExecutor executor_;
  ScopedMainExecutor scoped_{executor_};
  URLSession session_{configuration()};
};

// Each case crosses the real network twice, in its own pieces 5 ms apart and byte by byte 2 ms
// apart, and must give the same lines as the local split.
TEST_F(URLSessionBytesTest, LinesSurviveEveryWayTheNetworkCutsThem) {
  for (const auto& c : splitCases()) {
    EXPECT_EQ(readAll(chunksRequest(c.chunks, 5)), c.lines) << c.name;
    EXPECT_EQ(readAll(chunksRequest(everyByte(c.chunks), 2)), c.lines) << c.name << " (bytes)";
  }
}

TEST_F(URLSessionBytesTest, ChatStreamArrivesAsEventLinesAndRequestHeadersWin) {
  service_->setChatDelay(1ms);
  BytesResult result = executor_.run(session_.bytes(chatRequest()), 30s);
  EXPECT_EQ(result.response.statusCode, 200);
  EXPECT_EQ(result.response.value("Content-Type"), "text/event-stream");
  auto lines = executor_.run(readAllLines(result.lines), 30s);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], ": connected");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "event: thinking");
  EXPECT_EQ(lines[3], R"(data: {"type":"thinking_start"})");
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(lines[lines.size() - 2], R"(data: {"type":"done"})");

  json seen = service_->requests("/api/research/chat");
  ASSERT_EQ(seen.size(), 1u);
  int accepts = 0;
  // Names are compared without case, so an "accept" left next to the request's "Accept" would
  // count twice. Exactly one, with the event-stream value, shows the request's field replaced the
  // session's.
  for (const auto& h : seen[0]["headers"]) {
    if (HTTPHeaders::namesEqual(h[0].get<std::string>(), "Accept")) {
      ++accepts;
      EXPECT_EQ(h[1], "text/event-stream");
    }
  }
  EXPECT_EQ(accepts, 1);
}

TEST_F(URLSessionBytesTest, TheHeadComesBackWhileTheBodyIsStillBeingWritten) {
  // 20 pieces a second apart: the head must not wait for them.
  std::vector<std::string> chunks(20, "x\n");
  // The 20 pieces one second apart take about 20 seconds to send, so a head that waited for the
  // body's end would come close to the 30-second limit.
  BytesResult result = executor_.run(session_.bytes(chunksRequest(chunks, 1000)), 30s);
  EXPECT_EQ(result.response.statusCode, 200);
  // At this point the service still records the request as "received", so the head has come back
  // while the body is still being written.
  EXPECT_EQ(service_->requests()[0]["outcome"], "received");
  auto first = executor_.run(result.lines.next(), 30s);
  EXPECT_EQ(first, "x");
}

// No token is sent, so the chat route answers 401, and bytes still gives back the head instead of
// throwing.
TEST_F(URLSessionBytesTest, StatusOtherThan2xxStillGivesTheHead) {
  BytesResult result =
      executor_.run(session_.bytes(requestFor(service_->url("/api/research/chat"), "POST")), 30s);
  EXPECT_EQ(result.response.statusCode, 401);
}

// The server ends the body cleanly in the middle of a line. That unfinished line is delivered
// last, as any last line without a break is, and its prefix check is a starts-with test.
TEST_F(URLSessionBytesTest, AStreamThatStopsMidEventEndsWithItsUnfinishedLine) {
  service_->setChatDelay(0ms);
  service_->fail("/api/research/chat", {{"mode", "stop-mid-event"}});
  auto lines = readAll(chatRequest());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("data: {\"ty", 0), 0u) << lines.back();
}

TEST_F(URLSessionBytesTest, ABodyThatBreaksOffEndsTheStreamWithTheErrorAfterItsLines) {
  service_->setChatDelay(0ms);
  // A full, unbroken stream is read first as the reference that the broken one is compared
  // against.
  const std::vector<std::string> whole = readAll(chatRequest());
  service_->fail("/api/research/chat", {{"mode", "break-mid-event"}});
  BytesResult result = executor_.run(session_.bytes(chatRequest()), 30s);
  std::vector<std::string> lines;
  int code = 0;
  try {
    while (auto line = executor_.run(result.lines.next(), 30s)) lines.push_back(*line);
  } catch (const URLError& e) {
    code = e.code();
  }
  EXPECT_EQ(code, URLError::networkConnectionLost);
  // The lines before the break arrive whole; the line cut in two is not delivered.
  ASSERT_FALSE(lines.empty());
  // The lines received must be a strict prefix of the whole stream. The size check comes first, so
  // std::equal never reads past the end of whole.
  ASSERT_LT(lines.size(), whole.size());
  EXPECT_TRUE(std::equal(lines.begin(), lines.end(), whole.begin()));
}

TEST_F(URLSessionBytesTest, TimeOuts) {
  struct Case {
    const char* name;
    const char* path;
    double idle;
    double resource;
    bool headFirst;
  };
  // The first two cases reach no head at all, or a head followed by silence, each within the
  // 1-second idle time-out. The third case drips 100 bytes 100 ms apart, about 10 seconds in all,
  // so the 1-second resource limit fires while the 10-second idle limit never does.
  for (const Case& c :
       {Case{"idle before the head", "/__test/hang", 1, 30, false},
        Case{"idle after the head", "/__test/hang?after_head=1", 1, 30, true},
        Case{"resource while lines trickle", "/__test/drip?bytes=100&delay_ms=100", 10, 1, true}}) {
    URLSessionConfiguration config = configuration();
    config.timeoutIntervalForResource = c.resource;
    URLSession session(config);
    URLRequest r = requestFor(service_->url(c.path));
    r.timeoutInterval = c.idle;
    auto outcome = std::make_shared<TransferOutcome>();
    // The task is spawned rather than run, so that outcome records whether the head came before
    // the time-out.
    spawn(streamInto(session, r, outcome));
    ASSERT_TRUE(executor_.runUntil([&] { return outcome->done; }, 20s)) << c.name;
    EXPECT_EQ(outcome->errorCode, URLError::timedOut) << c.name;
    EXPECT_EQ(outcome->headArrived, c.headFirst) << c.name;
  }
}

TEST_F(URLSessionBytesTest, CancellingTheReaderAbortsTheStreamAndTheServerSeesTheClose) {
  auto outcome = std::make_shared<TransferOutcome>();
  TaskHandle handle = spawn(streamInto(
      session_, requestFor(service_->url("/__test/drip?bytes=1000&delay_ms=20")), outcome));
  ASSERT_TRUE(executor_.runUntil([&] { return outcome->headArrived; }));
  handle.cancel();
  ASSERT_TRUE(executor_.runUntil([&] { return outcome->done; }));
  EXPECT_EQ(outcome->errorCode, URLError::cancelled);
  // waitForRequests polls the service's log. "client-closed" is the service's record that the
  // client closed the connection before the body ended.
  EXPECT_TRUE(service_->waitForRequests(
      [](const json& r) { return r.size() == 1 && r[0]["outcome"] == "client-closed"; }));
}

TEST_F(URLSessionBytesTest, CancellingWhileWaitingForTheHeadAborts) {
  auto outcome = std::make_shared<TransferOutcome>();
  TaskHandle handle =
      spawn(streamInto(session_, requestFor(service_->url("/__test/hang")), outcome));
  // The spawned task first has to be run far enough to send its request, and the service has to
  // have it, before the cancel, so that the cancel meets a transfer still waiting for its head.
  executor_.runUntilIdle();
  ASSERT_TRUE(service_->waitForRequests([](const json& r) { return r.size() == 1; }));
  handle.cancel();
  ASSERT_TRUE(executor_.runUntil([&] { return outcome->done; }));
  EXPECT_EQ(outcome->errorCode, URLError::cancelled);
  EXPECT_FALSE(outcome->headArrived);
}

TEST_F(URLSessionBytesTest, DroppingOrCancellingTheStreamStopsTheTransfer) {
  for (bool drop : {true, false}) {
    // The service is reset here because SetUp resets it only once per test, and the second pass
    // expects a log of exactly one request.
    service_->reset();
    std::optional<BytesResult> result = executor_.run(
        session_.bytes(
            requestFor(service_->url("/__test/drip?bytes=1000&delay_ms=20&line_every=1"))),
        30s);
    // The first line is read before the stream is dropped or cancelled, which shows the transfer
    // was under way.
    EXPECT_TRUE(executor_.run(result->lines.next(), 30s).has_value());
    if (drop) {
      // Resetting the optional destroys the BytesResult and its line stream without any explicit
      // cancel.
      result.reset();
    } else {
      result->lines.cancel();
    }
    EXPECT_TRUE(service_->waitForRequests([](const json& r) {
      return r.size() == 1 && r[0]["outcome"] == "client-closed";
    })) << (drop ? "dropped" : "cancelled");
  }
}

}  // namespace
}  // namespace nb::test
