// The local service's own rules, which the other integration tests rely on: the bearer-token
// check and the failures a test can set.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "NetTestSupport.hpp"
#include "support/LocalService.hpp"

namespace nb::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// WithLocalService supplies service_, the running local service that these requests reach.
class LocalServiceTest : public WithLocalService<LocalServiceTest> {
 protected:
  // Returns status and body; with no token, no Authorization header is sent at all.
  std::pair<int, std::string> get(const std::string& path, std::optional<std::string> token) {
    URLRequest r = requestFor(service_->url(path));
    if (token) r.setValue("Bearer " + *token, "Authorization");
    // Runs the transfer on the manual executor, bounded at thirty seconds.
    auto [body, response] = executor_.run(session_.data(r), 30s);
    return {response.statusCode, stringFromData(body)};
  }

  ManualExecutor executor_;
  ScopedMainExecutor scoped_{executor_};
  URLSession session_;
};

TEST_F(LocalServiceTest, EndpointsAskForTheExpectedBearerToken) {
  EXPECT_EQ(get("/api/profile", std::nullopt).first, 401);
  EXPECT_EQ(get("/api/profile", "wrong").first, 401);
  EXPECT_EQ(get("/api/profile", service_->token()).first, 200);

  // After rotation the service's old token is refused; after clearing it, "rotated" is refused
  // again.
  service_->setExpectedToken("rotated");
  EXPECT_EQ(get("/api/profile", service_->token()).first, 401);
  EXPECT_EQ(get("/api/profile", "rotated").first, 200);
  service_->setExpectedToken(std::nullopt);
  EXPECT_EQ(get("/api/profile", "rotated").first, 401);
}

TEST_F(LocalServiceTest, FailureRulesBendTheAnswerOfOnePath) {
  struct Case {
    const char* name;
    json rule;
    int status;
    std::function<bool(const std::string&)> bodyCheck;
  };
  // The not-json and stop-mid-event cases pass only if the body fails to parse as JSON.
  auto isJSON = [](const std::string& b) { return json::accept(b); };
  const std::vector<Case> cases = {
      {"status", {{"status", 503}, {"body", "down"}}, 503, [](auto& b) { return b == "down"; }},
      {"not-json", {{"mode", "not-json"}}, 200, [&](auto& b) { return !isJSON(b); }},
      {"wrong-shape",
       {{"mode", "wrong-shape"}},
       200,
       [](auto& b) { return json::parse(b)["is_admin"].is_string(); }},
      {"non-utf8",
       {{"mode", "non-utf8"}},
       200,
       [](auto& b) { return b.find('\xff') != std::string::npos; }},
      {"empty", {{"mode", "empty"}, {"status", 200}}, 200, [](auto& b) { return b.empty(); }},
      {"slow-drip",
       {{"mode", "slow-drip"}, {"delay_ms", 1}},
       200,
       [](auto& b) { return json::parse(b)["user_id"] == "user_2nbTestTrader"; }},
      {"stop-mid-event", {{"mode", "stop-mid-event"}}, 200, [&](auto& b) { return !isJSON(b); }},
  };
  // Each case resets first, so only its own rule applies, and then checks that another path still
  // answers 200.
  for (const Case& c : cases) {
    service_->reset();
    service_->fail("/api/profile", c.rule);
    auto [status, body] = get("/api/profile", service_->token());
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_TRUE(c.bodyCheck(body)) << c.name << ": " << body;
    EXPECT_EQ(get("/api/watchlists?user_id=user_2nbTestTrader", service_->token()).first, 200)
        << c.name << " must not touch other paths";
  }
}

// A times count of 2 fails the first two calls, then the path answers normally: 500, 500, 200.
TEST_F(LocalServiceTest, ARuleWithACountWearsOff) {
  service_->fail("/api/profile", {{"status", 500}, {"times", 2}});
  std::vector<int> statuses;
  for (int i = 0; i < 3; ++i) statuses.push_back(get("/api/profile", service_->token()).first);
  EXPECT_EQ(statuses, (std::vector<int>{500, 500, 200}));
}

// A PATCH with a JSON body changes the service's state and is recorded with its method, body and
// outcome.
TEST_F(LocalServiceTest, RequestsAreRecordedWithTheirParts) {
  URLRequest r = requestFor(service_->url("/api/push/event-alerts"), "PATCH");
  r.setValue("Bearer " + service_->token(), "Authorization");
  r.setValue("application/json", "Content-Type");
  r.httpBody = dataFromString(R"({"id":"alert_fomc","user_id":"u","is_active":false})");
  auto [body, response] = executor_.run(session_.data(r), 30s);
  EXPECT_EQ(response.statusCode, 204);
  // The request's is_active false is visible in the service's state afterwards.
  EXPECT_EQ(service_->state()["alerts"]["alert_fomc"]["is_active"], false);

  json seen = service_->requests("/api/push/event-alerts");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["method"], "PATCH");
  EXPECT_EQ(json::parse(seen[0]["body"].get<std::string>())["id"], "alert_fomc");
  EXPECT_EQ(seen[0]["outcome"], "completed");
}

}  // namespace
}  // namespace nb::test
