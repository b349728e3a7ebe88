// Whole-body transfers of URLSession with real libcurl against the local service.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "NetTestSupport.hpp"
#include "platform/async/MainExecutor.hpp"
#include "support/LocalService.hpp"

namespace nb::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class URLSessionDataTest : public WithLocalService<URLSessionDataTest> {
 protected:
  static URLSessionConfiguration configuration() {
    URLSessionConfiguration c = testSessionConfiguration();
    // The User-Agent is added to the test configuration's headers, which already ask for JSON. The
    // header test below checks that both reach the server.
    c.httpAdditionalHeaders.set("User-Agent", "NimbaroMac/1.0 (Native)");
    return c;
  }

  URLRequest authorized(const std::string& path, std::string method = "GET") {
    URLRequest r = requestFor(service_->url(path), std::move(method));
    r.setValue("Bearer " + service_->token(), "Authorization");
    return r;
  }

  // The data task runs to its end within 30 seconds, and a URLError passes out to the caller.
  std::pair<Data, HTTPURLResponse> load(URLSession& session, URLRequest request) {
    return executor_.run(session.data(std::move(request)), 30s);
  }

  // The fields the echo route saw, in order.
  static std::vector<std::pair<std::string, std::string>> echoedHeaders(const Data& body) {
    // The echo route gives its headers as [name, value] pairs in the order it received them, with
    // any duplicates kept.
    std::vector<std::pair<std::string, std::string>> out;
    const json echoed = json::parse(stringFromData(body));
    for (const auto& h : echoed["headers"]) {
      out.emplace_back(h[0].get<std::string>(), h[1].get<std::string>());
    }
    return out;
  }

  // All values of a name are collected regardless of case, so a field sent twice under different
  // cases would show up as two values.
  static std::vector<std::string> valuesOf(
      const std::vector<std::pair<std::string, std::string>>& headers, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& [k, v] : headers) {
      if (HTTPHeaders::namesEqual(k, name)) out.push_back(v);
    }
    return out;
  }

  ManualExecutor executor_;
  ScopedMainExecutor scoped_{executor_};
  URLSession session_{configuration()};
};

TEST_F(URLSessionDataTest, GetReturnsBodyStatusAndHeadersLookedUpWithoutCase) {
  auto [body, response] = load(session_, authorized("/api/profile"));
  EXPECT_EQ(response.statusCode, 200);
  // The name is looked up without case, so "content-TYPE" finds the Content-Type field.
  EXPECT_EQ(response.value("content-TYPE"), "application/json");
  EXPECT_EQ(response.url.path(), "/api/profile");
  EXPECT_EQ(json::parse(stringFromData(body))["email"], "trader@example.com");
}

TEST_F(URLSessionDataTest, AnyStatusIsAnAnswerNotAFailure) {
  struct Case {
    std::string path;
    bool withToken;
    int status;
  };
  // A 401, 500, 204 or 404 comes back as a response with that status, and urlErrorCode is never
  // needed.
  for (const Case& c :
       {Case{"/api/profile", false, 401}, Case{"/__test/status?code=500", false, 500},
        Case{"/__test/status?code=204", false, 204}, Case{"/no/such/route", false, 404}}) {
    URLRequest r = c.withToken ? authorized(c.path) : requestFor(service_->url(c.path));
    auto [body, response] = load(session_, r);
    EXPECT_EQ(response.statusCode, c.status) << c.path;
  }
}

TEST_F(URLSessionDataTest, MethodsAndBodiesReachTheServer) {
  struct Case {
    std::string method;
    std::optional<std::string> body;
  };
  for (const Case& c :
       {Case{"GET", std::nullopt}, Case{"POST", R"({"user_id":"u","aggregate":true})"},
        Case{"POST", std::nullopt}, Case{"PATCH", R"({"id":"a","is_active":false})"},
        Case{"PUT", "plain"}, Case{"DELETE", std::nullopt}}) {
    URLRequest r = requestFor(service_->url("/__test/echo"), c.method);
    if (c.body) {
      r.httpBody = dataFromString(*c.body);
      r.setValue("application/json", "Content-Type");
    }
    auto [body, response] = load(session_, r);
    ASSERT_EQ(response.statusCode, 200) << c.method;
    json echoed = json::parse(stringFromData(body));
    EXPECT_EQ(echoed["method"], c.method);
    // A request sent without a body is echoed with an empty body, which is why an absent case body
    // is compared as "".
    EXPECT_EQ(echoed["body"], c.body.value_or("")) << c.method;
  }
}

TEST_F(URLSessionDataTest, BinaryBodiesArriveByteForByte) {
  std::string bytes = std::string("\x00\xff\xfe{\"a\":", 7) + "\xc3\x28";
  URLRequest r = requestFor(service_->url("/__test/chunks"), "POST");
  // The empty third piece adds no bytes, and the first two pieces contain a NUL byte and bytes
  // that are not valid UTF-8.
  json spec = {{"chunks_hex", {"00fffe", "c328", ""}}, {"delay_ms", 0}};
  r.httpBody = dataFromString(spec.dump());
  auto [body, response] = load(session_, r);
  // Building the string with an explicit length keeps the leading NUL, so all five bytes are
  // compared and not just an empty string.
  EXPECT_EQ(stringFromData(body), std::string("\x00\xff\xfe\xc3\x28", 5));
}

TEST_F(URLSessionDataTest, RequestHeadersTakeThePlaceOfSessionHeadersOfTheSameName) {
  URLRequest r = requestFor(service_->url("/__test/echo"));
  r.setValue("text/event-stream", "accept");  // other case than the session's "Accept"
  r.setValue("one", "X-Custom");
  r.setValue("two", "x-custom");  // replaces, case-insensitively
  auto [body, response] = load(session_, r);
  auto headers = echoedHeaders(body);
  EXPECT_EQ(valuesOf(headers, "Accept"), std::vector<std::string>{"text/event-stream"});
  EXPECT_EQ(valuesOf(headers, "User-Agent"), std::vector<std::string>{"NimbaroMac/1.0 (Native)"});
  // The second setValue for "x-custom" replaced the first, so only "two" reaches the server.
  EXPECT_EQ(valuesOf(headers, "X-Custom"), std::vector<std::string>{"two"});
  EXPECT_TRUE(valuesOf(headers, "Expect").empty());
}

TEST_F(URLSessionDataTest, AFieldWithAnEmptyValueIsSentAsSuch) {
  // RawListener records the raw bytes of the request, which shows exactly how the empty field was
  // written.
  RawListener listener("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
  URLRequest r = requestFor("http://127.0.0.1:" + std::to_string(listener.port()) + "/");
  r.setValue("", "X-Empty");
  auto [body, response] = load(session_, r);
  EXPECT_EQ(stringFromData(body), "ok");
  // The field is written with nothing after its colon, not even a space.
  EXPECT_NE(listener.received().find("\r\nX-Empty:\r\n"), std::string::npos) << listener.received();
}

TEST_F(URLSessionDataTest, HeaderFieldsThatWouldSplitTheRequestAreRefusedBeforeSending) {
  struct Case {
    std::string name;
    std::string value;
  };
  // The cases are values carrying CR LF or a bare LF, names with a space or a colon, and an empty
  // name. Each one must fail with URLError::unknown and a description.
  for (const Case& c : {Case{"Authorization", "Bearer abc\r\nX-Injected: 1"},
                        Case{"Authorization", "Bearer abc\nX-Injected: 1"}, Case{"Bad Name", "v"},
                        Case{"Bad:Name", "v"}, Case{"", "v"}}) {
    URLRequest r = requestFor(service_->url("/__test/echo"));
    r.setValue(c.value, c.name);
    std::string description;
    EXPECT_EQ(urlErrorCode(executor_, session_.data(r), &description), URLError::unknown);
    EXPECT_FALSE(description.empty());
  }
  // The service's log is still empty, so every refusal happened before any request reached the
  // server.
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(URLSessionDataTest, NoCookieIsKeptOrSent) {
  for (int i = 0; i < 2; ++i) {
    auto [body, response] = load(session_, requestFor(service_->url("/__test/cookie")));
    EXPECT_TRUE(response.value("Set-Cookie").has_value());
    // The second request comes after the first answer's Set-Cookie, and the server still saw no
    // cookie.
    EXPECT_EQ(json::parse(stringFromData(body))["cookie"], "") << "request " << i;
  }
  for (const auto& r : service_->requests("/__test/cookie")) {
    for (const auto& h : r["headers"])
      EXPECT_FALSE(HTTPHeaders::namesEqual(h[0].get<std::string>(), "Cookie"));
  }
}

TEST_F(URLSessionDataTest, GetFollowsRedirectsOtherMethodsGetTheRedirectAnswer) {
  // The redirect target is the percent-encoded form of "/__test/echo?hop=1", with status 302.
  const std::string path = "/__test/redirect?to=%2F__test%2Fecho%3Fhop%3D1&status=302";
  auto [getBody, getResponse] = load(session_, requestFor(service_->url(path)));
  EXPECT_EQ(getResponse.statusCode, 200);
  // After the GET follows the redirect, response.url holds the final URL, and the echo shows the
  // query of the hop.
  EXPECT_EQ(getResponse.url.path(), "/__test/echo");
  EXPECT_EQ(json::parse(stringFromData(getBody))["query"]["hop"], "1");

  URLRequest post = requestFor(service_->url(path), "POST");
  post.httpBody = dataFromString("{}");
  auto [postBody, postResponse] = load(session_, post);
  // The POST is not followed: its own answer is the 302, and the Location is readable through a
  // lowercase lookup.
  EXPECT_EQ(postResponse.statusCode, 302);
  EXPECT_EQ(postResponse.value("location"), "/__test/echo?hop=1");
}

TEST_F(URLSessionDataTest, ConnectionRefusedIsCannotConnectToHost) {
  std::string description;
  const int port = closedPort();
  EXPECT_EQ(
      urlErrorCode(executor_,
                   session_.data(requestFor("http://127.0.0.1:" + std::to_string(port) + "/")),
                   &description),
      URLError::cannotConnectToHost);
  EXPECT_NE(description.find("Could not connect to the server."), std::string::npos) << description;
}

TEST_F(URLSessionDataTest, UnsupportedSchemesAreRefusedWithoutATransfer) {
  for (const char* url : {"ftp://127.0.0.1/file", "file:///etc/passwd", "nimbaro://open"}) {
    EXPECT_EQ(urlErrorCode(executor_, session_.data(requestFor(url))), URLError::unsupportedURL)
        << url;
  }
}

TEST_F(URLSessionDataTest, AnAnswerThatIsNotHTTPIsABadServerResponse) {
  // The first reply has no status line at all, and the second has a status code that is not a
  // number. Each reply gets a fresh listener on its own port.
  for (const char* reply : {"garbage that is no status line\r\n\r\n", "HTTP/1.1 abc\r\n\r\n"}) {
    RawListener listener(reply);
    auto url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/api/profile";
    EXPECT_EQ(urlErrorCode(executor_, session_.data(requestFor(url))), URLError::badServerResponse)
        << reply;
  }
}

TEST_F(URLSessionDataTest, IdleTimeOutComesFromTheRequestWhenSetElseFromTheSession) {
  struct Case {
    const char* name;
    double sessionIdle;
    std::optional<double> requestIdle;
  };
  // In the first case the request sets nothing, so the session's 1 second applies. In the second
  // the request's 1 second must win over the session's 60, or the hang would not time out within
  // urlErrorCode's 30-second run.
  for (const Case& c : {Case{"session", 1, std::nullopt}, Case{"request", 60, 1}}) {
    URLSessionConfiguration config = configuration();
    config.timeoutIntervalForRequest = c.sessionIdle;
    URLSession session(config);
    URLRequest r = requestFor(service_->url("/__test/hang"));
    r.timeoutInterval = c.requestIdle;
    std::string description;
    EXPECT_EQ(urlErrorCode(executor_, session.data(r), &description), URLError::timedOut) << c.name;
    EXPECT_EQ(description, "The request timed out.");
  }
}

TEST_F(URLSessionDataTest, BytesThatKeepComingHoldOffTheIdleTimeOut) {
  URLSessionConfiguration config = configuration();
  config.timeoutIntervalForRequest = 1;
  URLSession session(config);
  // 2.4 seconds in all, but never more than 0.2 seconds without a byte.
  auto [body, response] =
      load(session, requestFor(service_->url("/__test/drip?bytes=12&delay_ms=200")));
  // 12 bytes 200 ms apart take about 2.4 seconds, more than the 1-second idle limit, yet each byte
  // restarts that limit.
  EXPECT_EQ(stringFromData(body), "abcdefghijkl");
}

TEST_F(URLSessionDataTest, ResourceTimeOutEndsATransferThatKeepsTrickling) {
  URLSessionConfiguration config = configuration();
  config.timeoutIntervalForResource = 1;
  URLSession session(config);
  // Bytes come every 100 ms, well inside the 10-second idle limit, but 100 of them take about 10
  // seconds, so the 1-second resource limit ends the transfer as timedOut.
  EXPECT_EQ(
      urlErrorCode(executor_,
                   session.data(requestFor(service_->url("/__test/drip?bytes=100&delay_ms=100")))),
      URLError::timedOut);
}

TEST_F(URLSessionDataTest, CancellingTheTaskAbortsTheTransferAndTheServerSeesTheClose) {
  auto outcome = std::make_shared<TransferOutcome>();
  TaskHandle handle = spawn(
      loadInto(session_, requestFor(service_->url("/__test/drip?bytes=500&delay_ms=20")), outcome));
  // The task has to have sent its request, and the service has to have received it, before the
  // cancel, so the cancel aborts a transfer that is under way.
  executor_.runUntilIdle();
  ASSERT_TRUE(service_->waitForRequests([](const json& r) { return r.size() == 1; }));
  executor_.runUntilIdle();
  handle.cancel();
  ASSERT_TRUE(executor_.runUntil([&] { return outcome->done; }));
  EXPECT_EQ(outcome->errorCode, URLError::cancelled);
  EXPECT_TRUE(service_->waitForRequests(
      [](const json& r) { return r.size() == 1 && r[0]["outcome"] == "client-closed"; }));
}

TEST_F(URLSessionDataTest, ATaskCancelledBeforeTheRequestSendsNothing) {
  auto outcome = std::make_shared<TransferOutcome>();
  TaskHandle handle = spawn(loadInto(session_, requestFor(service_->url("/__test/echo")), outcome));
  // The cancel comes right after spawn, before the executor has run the task. It still ends as
  // cancelled, and the service's log stays empty.
  handle.cancel();
  ASSERT_TRUE(executor_.runUntil([&] { return outcome->done; }));
  EXPECT_EQ(outcome->errorCode, URLError::cancelled);
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(URLSessionDataTest, ConcurrentTransfersFinishIndependently) {
  std::vector<std::shared_ptr<TransferOutcome>> outcomes;
  for (int i = 0; i < 6; ++i) {
    outcomes.push_back(std::make_shared<TransferOutcome>());
    // Even i asks for status 200 + i, giving 200, 202 and 204; odd i drips five bytes with status
    // 200. For example, i = 4 must end with 204 and i = 3 with "abcde".
    std::string path = i % 2 ? "/__test/drip?bytes=5&delay_ms=20"
                             : "/__test/status?code=" + std::to_string(200 + i);
    spawn(loadInto(session_, requestFor(service_->url(path)), outcomes.back()));
  }
  ASSERT_TRUE(executor_.runUntil(
      [&] {
        return std::all_of(outcomes.begin(), outcomes.end(), [](auto& o) { return o->done; });
      },
      20s));
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(outcomes[i]->status, i % 2 ? 200 : 200 + i) << i;
    if (i % 2) {
      EXPECT_EQ(outcomes[i]->body, "abcde");
    }
  }
}

TEST_F(URLSessionDataTest, DestroyingTheSessionFailsItsTransfersAsCancelled) {
  auto outcome = std::make_shared<TransferOutcome>();
  {
    URLSession session(configuration());
    spawn(loadInto(session, requestFor(service_->url("/__test/hang")), outcome));
    executor_.runUntilIdle();
    // The session leaves its scope while its transfer hangs on the server, after the service has
    // received the request.
    ASSERT_TRUE(service_->waitForRequests([](const json& r) { return r.size() == 1; }));
  }
  ASSERT_TRUE(executor_.runUntil([&] { return outcome->done; }));
  // The transfer ends as cancelled and not as a time-out once the session is gone.
  EXPECT_EQ(outcome->errorCode, URLError::cancelled);
}

}  // namespace
}  // namespace nb::test
