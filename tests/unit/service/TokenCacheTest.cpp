/*
 * Tests how APIClient looks up its bearer token. A cached token is returned while it has no expiry
 * or more than 30 seconds remain. Otherwise the client evaluates a script in the page that its
 * page source returns, caches a string result for 3000 seconds, and lets concurrent callers share
 * one pending evaluation while fallbackInFlight is set. A missing page or a page without a token
 * gives none and leaves the cache untouched. The last test checks how failureForStatus maps HTTP
 * status codes to APIError kinds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "Nimbaro/service/APIClient.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/web/FakeWebView.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;
using Answer = FakeWebView::Answer;

// Started with spawn, so a caller can be left suspended while the page has not answered. Results
// go through shared pointers so the test can read them after the coroutine ends. done tells a
// lookup that finished with none apart from one that is still waiting.
Task<void> lookUp(APIClient& client, std::shared_ptr<std::optional<std::string>> out,
                  std::shared_ptr<bool> done) {
  *out = co_await client.bearerToken();
  *done = true;
}

// A client whose token page is a FakeWebView; time is the executor's virtual clock.
class TokenCache : public ::testing::Test {
 protected:
  // Runs one lookup to completion on the executor. This works only when the cache hits or a
  // responder answers at once; with no responder the page never answers here.
  std::optional<std::string> token() { return executor.run(client->bearerToken()); }
  std::size_t evaluations() const { return page->evaluations.size(); }
  // Every later evaluation is answered immediately with answer. Passing nullopt leaves evaluations
  // pending until answerNext is called.
  void pageAnswers(std::optional<Answer> answer) {
    page->setResponder([answer](const FakeWebView::Evaluation&) { return answer; });
  }
  Date now() const { return Date::now(); }

  ManualExecutor executor;
  ScopedMainExecutor scope{executor};
  std::shared_ptr<FakeWebView> page = FakeWebView::make();
  std::shared_ptr<WebView> current = page;  // what the token page source hands out
  // The page source lambda reads current on every call, so a test can swap it or clear it between
  // lookups.
  std::unique_ptr<APIClient> client =
      std::make_unique<APIClient>(nullptr, "https://nimbaro.test", [this] { return current; });
};

// The boundary is strict: 30.5 seconds left still uses the cache, while exactly 30 seconds asks
// the page. A missing expiry always counts as good.
TEST_F(TokenCache, CachedTokenIsUsedWhileMoreThanThirtySecondsRemain) {
  struct Case {
    const char* label;
    std::optional<double> expiresIn;  // seconds from now; none: no expiry
    bool usesCache;
  } cases[] = {
      {"no expiry", std::nullopt, true}, {"31 s ahead", 31, true},  {"30.5 s ahead", 30.5, true},
      {"exactly 30 s ahead", 30, false}, {"29 s ahead", 29, false}, {"expired", -5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::size_t before = evaluations();
    pageAnswers(Answer::result(JSValue::string("page-token")));
    client->cachedToken = "pushed";
    client->cachedTokenExpiresAt =
        c.expiresIn ? std::optional<Date>(now().addingTimeInterval(*c.expiresIn)) : std::nullopt;
    EXPECT_EQ(token(), c.usesCache ? "pushed" : "page-token");
    EXPECT_EQ(evaluations() - before, c.usesCache ? 0u : 1u);
    executor.runUntilIdle();  // lets the finished fallback clear itself
    EXPECT_FALSE(client->fallbackInFlight);
  }
}

TEST_F(TokenCache, PushedTokenWithoutExpiryNeverRunsOut) {
  client->cachedToken = "pushed";
  // Thirty days later, a token with no expiry is still returned and the page is never asked.
  executor.advance(std::chrono::hours(24 * 30));
  EXPECT_EQ(token(), "pushed");
  EXPECT_EQ(evaluations(), 0u);
}

TEST_F(TokenCache, FallbackAsksThePageAndWaitsForThePromise) {
  pageAnswers(Answer::result(JSValue::string("page-token")));
  EXPECT_EQ(token(), "page-token");
  ASSERT_EQ(evaluations(), 1u);
  const auto& evaluation = page->evaluations[0];
  // The script is sent with arguments and the expected text is "return " + sessionTokenScript +
  // ";".
  EXPECT_TRUE(evaluation.arguments) << "an asynchronous call, which settles the promise";
  EXPECT_EQ(evaluation.script, std::string("return ") + APIClient::sessionTokenScript + ";");
}

TEST_F(TokenCache, FallbackTokenLivesThreeThousandSeconds) {
  pageAnswers(Answer::result(JSValue::string("first")));
  const Date obtained = now();
  EXPECT_EQ(token(), "first");
  EXPECT_EQ(client->cachedToken, "first");
  ASSERT_TRUE(client->cachedTokenExpiresAt);
  // The fallback token's expiry is set to exactly 3000 seconds after the moment it was obtained.
  EXPECT_EQ(client->cachedTokenExpiresAt->timeIntervalSince(obtained), 3000);

  pageAnswers(Answer::result(JSValue::string("second")));
  // 3000 − 2969 = 31 seconds remain, which is above the 30-second margin, so the cached "first" is
  // still used.
  executor.advance(2969s);  // 31 s left
  EXPECT_EQ(token(), "first");
  EXPECT_EQ(evaluations(), 1u);
  // At 2970 seconds, 30 seconds remain, which is not more than 30, so a second evaluation returns
  // "second".
  executor.advance(1s);  // 30 s left: no longer good enough
  EXPECT_EQ(token(), "second");
  EXPECT_EQ(evaluations(), 2u);
}

// Both callers suspend on the same evaluation. A single answer resumes both, caches "shared", and
// clears fallbackInFlight.
TEST_F(TokenCache, ConcurrentCallersShareOneEvaluation) {
  // No responder: the evaluation stays pending until the test answers it.
  auto first = std::make_shared<std::optional<std::string>>();
  auto second = std::make_shared<std::optional<std::string>>();
  auto firstDone = std::make_shared<bool>(false);
  auto secondDone = std::make_shared<bool>(false);
  spawn(lookUp(*client, first, firstDone));
  spawn(lookUp(*client, second, secondDone));
  executor.runUntilIdle();
  EXPECT_EQ(evaluations(), 1u);
  EXPECT_TRUE(client->fallbackInFlight);
  EXPECT_FALSE(*firstDone || *secondDone);

  page->answerNext(Answer::result(JSValue::string("shared")));
  executor.runUntilIdle();
  ASSERT_TRUE(*firstDone && *secondDone);
  EXPECT_EQ(*first, "shared");
  EXPECT_EQ(*second, "shared");
  EXPECT_EQ(client->cachedToken, "shared");
  EXPECT_EQ(evaluations(), 1u);
  EXPECT_FALSE(client->fallbackInFlight);
}

TEST_F(TokenCache, CallerAfterTheFallbackEndedStartsANewOne) {
  pageAnswers(std::nullopt);
  auto out = std::make_shared<std::optional<std::string>>();
  auto done = std::make_shared<bool>(false);
  spawn(lookUp(*client, out, done));
  executor.runUntilIdle();
  // A null answer ends the first fallback with none. The next lookup therefore starts a fresh
  // evaluation, giving two in total.
  page->answerNext(Answer::result(JSValue::null()));
  executor.runUntilIdle();
  ASSERT_TRUE(*done);
  EXPECT_FALSE(*out);
  pageAnswers(Answer::result(JSValue::string("later")));
  EXPECT_EQ(token(), "later");
  EXPECT_EQ(evaluations(), 2u);
}

// Failure cases include a null, undefined, an empty string, a number, an object or a failing
// script. Each gives none, and the expired "stale" token is neither sent nor replaced, with its
// expiry unchanged.
TEST_F(TokenCache, PageWithoutATokenGivesNone) {
  struct Case {
    const char* label;
    Answer answer;
  } cases[] = {
      {"null", Answer::result(JSValue::null())},
      {"undefined", Answer::result(JSValue::undefined())},
      {"empty string", Answer::result(JSValue::string(""))},
      {"a number", Answer::result(JSValue::number(42))},
      {"an object", Answer::result(JSValue::fromJSON(R"({"token":"x"})"))},
      {"the script fails", Answer::failure("ReferenceError: Clerk is not defined")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    pageAnswers(c.answer);
    const Date expired = now().addingTimeInterval(-1);
    client->cachedToken = "stale";
    client->cachedTokenExpiresAt = expired;
    EXPECT_EQ(token(), std::nullopt) << "a stale token is not sent";
    EXPECT_EQ(client->cachedToken, "stale") << "and stays cached";
    EXPECT_EQ(client->cachedTokenExpiresAt, expired);
    executor.runUntilIdle();
  }
}

// With no page, the lookup gives none without any evaluation. Once current is restored, the next
// lookup asks the page.
TEST_F(TokenCache, NoDashboardViewGivesNoneAndTriesAgainNextTime) {
  current.reset();
  client->cachedToken = "stale";
  client->cachedTokenExpiresAt = now().addingTimeInterval(-60);
  EXPECT_EQ(token(), std::nullopt);
  EXPECT_EQ(client->cachedToken, "stale");
  EXPECT_EQ(evaluations(), 0u);
  executor.runUntilIdle();

  current = page;
  pageAnswers(Answer::result(JSValue::string("fresh")));
  EXPECT_EQ(token(), "fresh");
  EXPECT_EQ(evaluations(), 1u);
}

// The client is destroyed while its evaluation is pending. The waiting caller still finishes and
// receives the page's answer "late".
TEST_F(TokenCache, ClientGoneWhileThePageAnswersIsLeftAlone) {
  auto out = std::make_shared<std::optional<std::string>>();
  auto done = std::make_shared<bool>(false);
  spawn(lookUp(*client, out, done));
  executor.runUntilIdle();
  ASSERT_EQ(evaluations(), 1u);
  client.reset();
  page->answerNext(Answer::result(JSValue::string("late")));
  executor.runUntilIdle();
  EXPECT_TRUE(*done);
  EXPECT_EQ(*out, "late");
}

// Only 200 through 299 give no failure, and 401 and 403 become unauthenticated. Every other code,
// including 0 and negatives, becomes an http failure that carries the status and the body as text.
TEST(APIClientStatus, MapsStatusCodes) {
  using Kind = APIError::Kind;
  struct Case {
    int status;
    std::optional<Kind> kind;
  } cases[] = {
      {199, Kind::http},
      {200, std::nullopt},
      {204, std::nullopt},
      {299, std::nullopt},
      {300, Kind::http},
      {400, Kind::http},
      {401, Kind::unauthenticated},
      {403, Kind::unauthenticated},
      {404, Kind::http},
      {500, Kind::http},
      {0, Kind::http},
      {-200, Kind::http},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    auto failure = APIClient::failureForStatus(c.status, dataFromString("body"));
    ASSERT_EQ(failure.has_value(), c.kind.has_value());
    if (!failure) continue;
    EXPECT_EQ(failure->kind(), *c.kind);
    if (*c.kind == Kind::http) {
      EXPECT_EQ(failure->status(), c.status);
      EXPECT_EQ(failure->payload(), "body");
    }
  }
  // A body whose bytes are not valid text still yields an http failure, but its payload is empty.
  auto notText = APIClient::failureForStatus(500, Data{0xff, 0xfe});
  ASSERT_TRUE(notText);
  EXPECT_EQ(notText->payload(), "");
}

}  // namespace
}  // namespace nb
