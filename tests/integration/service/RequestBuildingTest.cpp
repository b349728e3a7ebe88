// What goes out: URLs, headers, bodies; and how transfers end (time-outs, cancellation,
// transport failures).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "integration/service/ServiceTestSupport.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/net/URLError.hpp"

namespace nb::test {
namespace {

using Kind = APIError::Kind;

using RequestBuilding = ServiceClientTest;

TEST_F(RequestBuilding, BuildsURLsOnTheBase) {
  struct Case {
    const char* path;
    APIClient::Query query;
    std::string expected;
  } cases[] = {
      {"/api/profile", {}, "/api/profile"},
      {"api/profile", {}, "/api/profile"},
      {"/api/watchlists",
       {{"user_id", "u 1&x=y+z#f"}},
       "/api/watchlists?user_id=u%201%26x%3Dy%2Bz%23f"},
      {"/a path/ü", {}, "/a%20path/%C3%BC"},
      {"/api/x?not=query", {}, "/api/x%3Fnot=query"},
  };
  // Each path is joined to the service base. A path without a leading slash gets one. Query values
  // are percent-encoded, including &, =, + and #. Non-ASCII text is encoded byte by byte as UTF-8
  // (ü gives %C3%BC). A "?" in the path becomes %3F, so it cannot start a query.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto url = client_->makeURL(c.path, c.query);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), service().baseURL() + c.expected);
  }
  // A base that does not parse gives an empty optional instead of a URL.
  APIClient broken(nullptr, "not a url", {});
  EXPECT_FALSE(broken.makeURL("/api/profile", {}));
}

TEST_F(RequestBuilding, BadBaseURLFailsBeforeSending) {
  APIClient broken(nullptr, "::not a base::", {});
  auto error = failure(broken.get<ProfileResponse>("api/profile"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), Kind::badURL);
  // The description keeps the path as the caller gave it, without the slash that URL building
  // would add.
  EXPECT_EQ(error->errorDescription(), "Bad URL: api/profile") << "the path as the caller gave it";
  auto postError =
      failure(broken.post<SaveReportResponse>("/api/research/reports", SaveReportRequest{}));
  ASSERT_TRUE(postError);
  EXPECT_EQ(postError->kind(), Kind::badURL);
}

TEST_F(RequestBuilding, SendsTheClientsHeaders) {
  struct Case {
    const char* label;
    std::function<Task<EchoAnswer>()> call;
    const char* method;
    std::optional<std::string> contentType;
  };
  const Case cases[] = {
      {"GET", [&] { return client_->get<EchoAnswer>("__test/echo"); }, "GET", std::nullopt},
      {"POST",
       [&] {
         return client_->post<EchoAnswer>("/__test/echo",
                                          PortfolioSnapshotRequest{"user_2nbTestTrader", true});
       },
       "POST", "application/json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EchoAnswer echo = run(c.call());
    EXPECT_EQ(echo.raw["method"], c.method);
    EXPECT_EQ(echo.raw["path"], "/__test/echo");
    EXPECT_EQ(echo.header("User-Agent"), "NimbaroMac/1.0 (Native)");
    EXPECT_EQ(echo.header("Accept"), "application/json");
    EXPECT_EQ(echo.header("Authorization"), "Bearer " + service().token());
    EXPECT_EQ(echo.header("Content-Type"), c.contentType);
    // The client sends no cookies.
    EXPECT_FALSE(echo.header("Cookie"));
  }
  EchoAnswer posted = run(client_->post<EchoAnswer>(
      "/__test/echo", PortfolioSnapshotRequest{"user_2nbTestTrader", true}));
  // The body is compact JSON with the members in their declared order.
  EXPECT_EQ(posted.raw["body"], R"({"user_id":"user_2nbTestTrader","aggregate":true})");
}

TEST_F(RequestBuilding, NoTokenMeansNoAuthorizationHeader) {
  struct Case {
    const char* label;
    std::optional<std::string> token;
    std::optional<std::string> header;
  } cases[] = {
      {"none", std::nullopt, std::nullopt},
      {"a line break would add header fields", std::string("tok\r\nX-Injected: 1"), std::nullopt},
      {"a usable token", std::string("abc.def-ghi_jkl"), std::string("Bearer abc.def-ghi_jkl")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    client_->cachedToken = c.token;
    EchoAnswer echo = run(client_->get<EchoAnswer>("/__test/echo"));
    EXPECT_EQ(echo.header("Authorization"), c.header);
    // No case may let a header of the client's own appear.
    EXPECT_FALSE(echo.header("X-Injected"));
  }
}

TEST_F(RequestBuilding, QueryReachesTheServiceIntact) {
  const std::string odd = "u 1&x=y+z#f/ü";
  EchoAnswer echo = run(client_->get<EchoAnswer>("/__test/echo", {{"user_id", odd}}));
  // The service decodes the query back to the exact original value, including the space, &, =, +,
  // #, / and ü.
  EXPECT_EQ(echo.raw["query"], (nlohmann::json{{"user_id", odd}}));
}

TEST_F(RequestBuilding, BodyThatCannotBeEncodedSendsNothing) {
  client_->cachedToken.reset();  // a token lookup would have to ask the page
  // "\xff" and a lone "\xc3" are not valid UTF-8. The EncodingError reaches the caller as it is,
  // and nothing is sent.
  EXPECT_THROW(run(client_->post<SaveReportResponse>(
                   "/api/research/reports", SaveReportRequest{"u", "\xff", "t", "c", "k", {}})),
               EncodingError);
  EXPECT_THROW(
      run(client_->patch("/api/push/event-alerts", EventAlertsPatchRequest{"\xc3", "u", false})),
      EncodingError);
  EXPECT_TRUE(service().requests().empty());
}

TEST_F(RequestBuilding, TransferThatTakesTooLongFailsAsNetwork) {
  auto configuration = APIClient::makeSessionConfiguration();
  // /__test/hang never answers, so the 0.5 s resource limit ends the transfer as a time-out
  // wrapped as a network error.
  configuration.timeoutIntervalForResource = 0.5;
  auto client = makeClient(configuration);
  auto error = failure(client->get<EchoAnswer>("/__test/hang"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), Kind::network);
  ASSERT_TRUE(error->underlying());
  try {
    std::rethrow_exception(error->underlying());
  } catch (const URLError& e) {
    EXPECT_EQ(e.code(), URLError::timedOut);
    // The APIError's description is the one taken from the underlying URLError.
    EXPECT_EQ(error->errorDescription(), e.localizedDescription());
  }
}

// Binds `fd` to a port of the loopback interface that the system picks; `addr` gets the
// address with that port.
void bindToFreeLoopbackPort(int fd, sockaddr_in& addr) {
  // The port stays 0 after zeroing, so bind asks the system for a free one, and getsockname then
  // reads back the port it chose.
  addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // A failed ASSERT returns only from this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
  // to stop the test as well.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
}

std::string loopbackURL(const sockaddr_in& addr) {
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

TEST_F(RequestBuilding, UnreachableServiceFailsAsNetwork) {
  // A port that was free a moment ago: nobody listens there.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  ASSERT_NO_FATAL_FAILURE(bindToFreeLoopbackPort(fd, addr));
  ::close(fd);
  APIClient client(std::make_shared<URLSession>(APIClient::makeSessionConfiguration()),
                   loopbackURL(addr), {});
  auto error = failure(client.get<ProfileResponse>("/api/profile"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), Kind::network);
  EXPECT_FALSE(error->errorDescription().empty());
}

TEST_F(RequestBuilding, AnswerThatIsNotHTTPFailsAsNetwork) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  ASSERT_NO_FATAL_FAILURE(bindToFreeLoopbackPort(fd, addr));
  ASSERT_EQ(::listen(fd, 1), 0);
  // This thread accepts one connection, reads the request once, answers with a line that is not an
  // HTTP status line, and closes the connection.
  std::thread server([fd] {
    int conn = ::accept(fd, nullptr, nullptr);
    if (conn < 0) return;
    char buffer[4096];
    (void)::recv(conn, buffer, sizeof buffer, 0);
    // sizeof reply - 1 leaves the array's closing NUL out of what is sent.
    const char reply[] = "SSH-2.0-definitely-not-http\r\n\r\n";
    (void)::send(conn, reply, sizeof reply - 1, MSG_NOSIGNAL);
    ::close(conn);
  });
  APIClient client(std::make_shared<URLSession>(APIClient::makeSessionConfiguration()),
                   loopbackURL(addr), {});
  auto error = failure(client.get<ProfileResponse>("/api/profile"));
  // The thread is joined before the listening socket is closed.
  server.join();
  ::close(fd);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), Kind::network);
  try {
    std::rethrow_exception(error->underlying());
  } catch (const URLError& e) {
    EXPECT_EQ(e.code(), URLError::badServerResponse);
  }
}

// Only an APIError is recorded; done is set once the call has ended by either a result or an
// APIError.
Task<void> recordFailure(Task<EchoAnswer> call, std::shared_ptr<std::optional<APIError>> out,
                         std::shared_ptr<bool> done) {
  try {
    co_await std::move(call);
  } catch (const APIError& e) {
    *out = e;
  }
  *done = true;
}

TEST_F(RequestBuilding, CancellingTheCallerCancelsTheTransfer) {
  auto error = std::make_shared<std::optional<APIError>>();
  auto done = std::make_shared<bool>(false);
  TaskHandle handle = spawn(recordFailure(client_->get<EchoAnswer>("/__test/hang"), error, done));
  // Runs the executor until the request has been sent, then waits until the service has recorded
  // it, so the cancel falls in the middle of a transfer.
  executor_.runUntilIdle();
  ASSERT_TRUE(service().waitForRequests([](const nlohmann::json& r) { return !r.empty(); }));
  handle.cancel();
  ASSERT_TRUE(executor_.runUntil([&] { return *done; }));
  ASSERT_TRUE(*error);
  EXPECT_EQ((*error)->kind(), Kind::canceled);
  // Cancelling the caller's task ends the call as canceled, with the description "Request
  // canceled."
  EXPECT_EQ((*error)->errorDescription(), "Request canceled.");
}

}  // namespace
}  // namespace nb::test
