// The server-sent-events stream over real transfers.
#include <map>

#include "integration/service/ServiceTestSupport.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/net/URLError.hpp"
#include "support/Hex.hpp"

namespace nb::test {
namespace {

using Kind = APIError::Kind;
constexpr const char* kChat = "/api/research/chat";

// ordered_json keeps the members in the order they are written here.
RawBody chatRequest() {
  return {nlohmann::ordered_json{
      {"message", "How is NVDA?"}, {"user_id", "user_2nbTestTrader"}, {"ticker", "NVDA"}}};
}

// A body for /__test/chunks: the pieces are written one by one.
RawBody chunks(const std::vector<std::string>& pieces, int status = 200) {
  // Each piece is passed through hex() and listed under chunks_hex, in order.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& p : pieces) list.push_back(hex(p));
  // The 5 ms delay separates the writes, and status lets a case choose a reply code other than
  // 200, as the table below does with 300.
  return {nlohmann::ordered_json{{"chunks_hex", list},
                                 {"delay_ms", 5},
                                 {"status", status},
                                 {"content_type", "text/event-stream"}}};
}

using EventStream = ServiceClientTest;

TEST_F(EventStream, DeliversTheChatAnswer) {
  auto outcome = run(collect(client_->stream(kChat, chatRequest())));
  ASSERT_FALSE(outcome.error);
  ASSERT_EQ(outcome.events.size(), 11u);
  EXPECT_EQ(outcome.events.front(), (SSEEvent{"thinking", R"({"type":"thinking_start"})"}));
  // The second event has the name "message" because the name from the first event's event: line is
  // not carried over.
  EXPECT_EQ(outcome.events[1].name, "message") << "the name resets after each event";
  EXPECT_EQ(outcome.events[9].name, "followups");
  EXPECT_EQ(outcome.events.back(), (SSEEvent{"done", R"({"type":"done"})"}));

  // The service records each header as a [name, value] pair; names are lowercased before lookup
  // because HTTP header names are case-insensitive.
  auto seen = service().requests(kChat);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["method"], "POST");
  std::map<std::string, std::string> headers;
  for (const auto& f : seen[0]["headers"]) {
    headers[text::lowercased(f[0].get<std::string>())] = f[1].get<std::string>();
  }
  EXPECT_EQ(headers["accept"], "text/event-stream");
  EXPECT_EQ(headers["content-type"], "application/json");
  EXPECT_EQ(headers["authorization"], "Bearer " + service().token());
  EXPECT_EQ(headers["user-agent"], "NimbaroMac/1.0 (Native)");
}

TEST_F(EventStream, LineBreaksOfEveryKindGiveTheSameEvents) {
  // Both data lines of the first event are joined with "\n", and the second event has no event:
  // line, so it is named "message".
  const std::vector<SSEEvent> expected = {{"delta", "a\nb"}, {"message", "c"}};
  struct Case {
    const char* label;
    std::vector<std::string> pieces;
  } cases[] = {
      {"LF", {"event: delta\ndata: a\ndata: b\n\ndata: c\n\n"}},
      {"CR LF", {"event: delta\r\ndata: a\r\ndata: b\r\n\r\ndata: c\r\n\r\n"}},
      {"CR", {"event: delta\rdata: a\rdata: b\r\rdata: c\r\r"}},
      {"CR LF split between writes",
       {"event: delta\r", "\ndata: a\r\ndata: b\r", "\n\r", "\ndata: c\r\n\r\n"}},
      {"lines cut anywhere",
       {"ev", "ent: del", "ta\nda", "ta: a\ndata: b\n", "\n", "data: c", "\n\n"}},
      {"body ends without the last empty line", {"event: delta\ndata: a\ndata: b\n\ndata: c"}},
  };
  // Every case is a separate request to /__test/chunks and must give the same two events without
  // an error, including when a CR and its LF come in different writes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto outcome = run(collect(client_->stream("/__test/chunks", chunks(c.pieces))));
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(outcome.events, expected);
  }
}

TEST_F(EventStream, EndsWithTheFailureTable) {
  struct Case {
    const char* label;
    // arrange runs after the reset and after the token is restored, so each case changes only what
    // it needs.
    std::function<void()> arrange;
    std::string path;
    std::optional<Kind> kind;
    std::string text;
    // The number of events expected before the failure is reported.
    std::size_t events;
  };
  const Case cases[] = {
      {"no token: the service refuses", [&] { client_->cachedToken.reset(); }, kChat,
       Kind::unauthenticated, "", 0},
      {"403", [] { service().failWithStatus(kChat, 403); }, kChat, Kind::unauthenticated, "", 0},
      {"404", [] { service().failWithStatus(kChat, 404, "gone"); }, kChat, Kind::http,
       "HTTP 404 \u2014 stream not started", 0},
      {"500", [] { service().failWithStatus(kChat, 500, "boom"); }, kChat, Kind::http,
       "HTTP 500 \u2014 stream not started", 0},
      {"300 from the stream itself", [] {}, "/__test/chunks", Kind::http,
       "HTTP 300 \u2014 stream not started", 0},
      {"the body breaks off mid-event",
       [] {
         // In break-mid-event mode 10 of the 11 chat events arrive before the body breaks off and
         // the stream fails as network.
         service().fail(kChat, {{"mode", "break-mid-event"}});
       },
       kChat, Kind::network, "", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    service().reset();
    // The token is restored for every case because the first case clears it.
    client_->cachedToken = service().token();
    c.arrange();
    // Only the chat path sends chatRequest(); the other case asks /__test/chunks to reply with
    // status 300.
    auto outcome = c.path == kChat
                       ? run(collect(client_->stream(kChat, chatRequest())))
                       : run(collect(client_->stream(c.path, chunks({"data: x\n\n"}, 300))));
    auto error = outcome.apiError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), *c.kind) << error->errorDescription();
    // An empty text means the description is not compared.
    if (!c.text.empty()) {
      EXPECT_EQ(error->errorDescription(), c.text);
    }
    EXPECT_EQ(outcome.events.size(), c.events) << "events before the failure stay delivered";
  }
}

// Here the body ends during the last event without a transport error, so that event is still
// delivered with its cut data line and no error is reported.
TEST_F(EventStream, BodyThatStopsMidEventDeliversThePendingData) {
  service().fail(kChat, {{"mode", "stop-mid-event"}});
  auto outcome = run(collect(client_->stream(kChat, chatRequest())));
  EXPECT_FALSE(outcome.error);
  ASSERT_EQ(outcome.events.size(), 11u);
  EXPECT_EQ(outcome.events.back().name, "done");
  EXPECT_NE(outcome.events.back().data, R"({"type":"done"})") << "the cut data line as it came";
}

TEST_F(EventStream, FailuresBeforeSending) {
  // A client with a null session and a base that cannot be parsed fails at URL building, and the
  // description repeats the path.
  APIClient broken(nullptr, "::not a base::", {});
  auto bad = run(collect(broken.stream("/api/research/chat", chatRequest())));
  ASSERT_TRUE(bad.apiError());
  EXPECT_EQ(bad.apiError()->errorDescription(), "Bad URL: /api/research/chat");

  // "\xff" is not valid UTF-8, so encoding the body fails; the failure is kept as an
  // EncodingError, not as an APIError.
  auto unencodable =
      run(collect(client_->stream(kChat, RawBody{nlohmann::ordered_json{{"message", "\xff"}}})));
  ASSERT_TRUE(unencodable.error);
  EXPECT_THROW(std::rethrow_exception(unencodable.error), EncodingError);

  auto gone = makeClient();
  auto orphan = gone->stream(kChat, chatRequest());
  // The client is destroyed after the stream is made but before the producing task has started,
  // which must end the stream as canceled.
  gone.reset();  // before the producing task has started
  auto outcome = run(collect(std::move(orphan)));
  ASSERT_TRUE(outcome.apiError());
  EXPECT_EQ(outcome.apiError()->kind(), Kind::canceled);

  // None of the three failures reached the service.
  EXPECT_TRUE(service().requests().empty());
}

TEST_F(EventStream, StreamLongerThanTheResourceLimitFailsAsNetwork) {
  auto configuration = APIClient::makeSessionConfiguration();
  // A 1 s limit on the whole transfer; the chat delay makes the full answer take longer, so some
  // events arrive before it ends, but not all 11.
  configuration.timeoutIntervalForResource = 1.0;
  auto client = makeClient(configuration);
  service().setChatDelay(std::chrono::milliseconds(150));
  auto outcome = run(collect(client->stream(kChat, chatRequest())));
  auto error = outcome.apiError();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), Kind::network);
  EXPECT_GT(outcome.events.size(), 0u);
  EXPECT_LT(outcome.events.size(), 11u);
  // If the underlying exception is not a URLError, the catch does not match, the exception
  // escapes, and the test fails.
  try {
    std::rethrow_exception(error->underlying());
  } catch (const URLError& e) {
    EXPECT_EQ(e.code(), URLError::timedOut);
  }
}

TEST_F(EventStream, EventsArriveWhileTheBodyIsStillBeingWritten) {
  service().setChatDelay(std::chrono::milliseconds(300));
  // collect is given 1, so it stops after the first event and drops the stream while the service
  // is still writing.
  auto outcome = run(collect(client_->stream(kChat, chatRequest()), 1));
  ASSERT_EQ(outcome.events.size(), 1u);
  EXPECT_EQ(outcome.events[0].name, "thinking");
  // The stream was dropped after one event: the transfer stops and the service notices at
  // its next write.
  auto closed = service().waitForRequests([](const nlohmann::json& requests) {
    return !requests.empty() && requests[0]["outcome"] == "client-closed";
  });
  EXPECT_TRUE(closed) << service().requests().dump();
}

// Counts events until the stream ends or throws. Any exception, such as a cancellation, is
// swallowed, and done is set in either case. The shared pointers keep both counters alive for as
// long as the coroutine runs.
Task<void> readUntilCancelled(AsyncStream<SSEEvent> stream, std::shared_ptr<int> events,
                              std::shared_ptr<bool> done) {
  try {
    while (auto e = co_await stream.next()) ++*events;
  } catch (...) {
  }
  *done = true;
}

TEST_F(EventStream, CancellingTheConsumerStopsTheTransfer) {
  service().setChatDelay(std::chrono::milliseconds(300));
  auto events = std::make_shared<int>(0);
  auto done = std::make_shared<bool>(false);
  TaskHandle consumer =
      spawn(readUntilCancelled(client_->stream(kChat, chatRequest()), events, done));
  // Cancels only once at least one event has arrived, so the transfer is stopped while it is under
  // way.
  ASSERT_TRUE(executor_.runUntil([&] { return *events >= 1; }));
  consumer.cancel();
  ASSERT_TRUE(executor_.runUntil([&] { return *done; }));
  // Fewer than the 11 events of a full answer arrived, and the service saw the client close.
  EXPECT_LT(*events, 11);
  auto closed = service().waitForRequests([](const nlohmann::json& requests) {
    return !requests.empty() && requests[0]["outcome"] == "client-closed";
  });
  EXPECT_TRUE(closed) << service().requests().dump();
}

}  // namespace
}  // namespace nb::test
