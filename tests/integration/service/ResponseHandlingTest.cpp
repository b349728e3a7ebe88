// Status mapping, decoding and the texts of failures, against the local service.
#include <string>

#include "integration/service/ServiceTestSupport.hpp"
#include "platform/foundation/Text.hpp"

namespace nb::test {
namespace {

using Kind = APIError::Kind;
// Every case here targets the profile endpoint, whose normal answer decodes to a ProfileResponse
// carrying the trader's email.
constexpr const char* kProfile = "/api/profile";
// The separator between the status and the body in the client's HTTP failure descriptions;
// expected texts are built from it rather than spelled out.
const std::string kDash = "\u2014";

using ResponseHandling = ServiceClientTest;

// Table-driven: each status is set on a freshly reset service, then the call is checked either for
// the decoded email or for the kind of the APIError it throws.
TEST_F(ResponseHandling, MapsStatusCodes) {
  struct Case {
    int status;
    std::optional<Kind> kind;  // none: success
  } cases[] = {
      // HTTP/1.1 makes every 1xx answer an interim one, so a 199 is never the final answer
      // of a transfer: what follows it is not HTTP. (The status rule for 199 itself is in the
      // unit tests.)
      {199, Kind::network},
      {200, std::nullopt},
      {204, Kind::decode},
      {300, Kind::http},
      {400, Kind::http},
      {401, Kind::unauthenticated},
      {403, Kind::unauthenticated},
      {404, Kind::http},
      {500, Kind::http},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // Resetting drops the previous case's failure rule, so a 200 case gets the service's normal
    // profile answer.
    service().reset();
    // A 204 is made through the empty mode rather than failWithStatus, so it carries no body; the
    // profile then has nothing to decode and fails as Kind::decode.
    if (c.status == 204) {
      service().fail(kProfile, {{"mode", "empty"}, {"status", 204}});
    } else if (c.status != 200) {
      service().failWithStatus(kProfile, c.status, R"({"error":"bent"})");
    }
    if (!c.kind) {
      EXPECT_EQ(run(client_->get<ProfileResponse>(kProfile)).email, "trader@example.com");
      continue;
    }
    auto error = failure(client_->get<ProfileResponse>(kProfile));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), *c.kind) << error->errorDescription();
    // Only plain HTTP failures keep the status and the raw payload; for 404 the description is
    // "HTTP 404", a space, kDash, then the JSON body.
    if (*c.kind == Kind::http) {
      EXPECT_EQ(error->status(), c.status);
      EXPECT_EQ(error->payload(), R"({"error":"bent"})");
      EXPECT_EQ(error->errorDescription(),
                "HTTP " + std::to_string(c.status) + " " + kDash + R"( {"error":"bent"})");
    }
  }
}

// A 403 maps to unauthenticated before any decoding, so a non-JSON body changes nothing, and the
// client keeps its cached token instead of dropping it.
TEST_F(ResponseHandling, RefusalIgnoresTheBodyAndKeepsTheToken) {
  service().failWithStatus(kProfile, 403, "not JSON at all");
  auto error = failure(client_->get<ProfileResponse>(kProfile));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), Kind::unauthenticated);
  EXPECT_EQ(client_->cachedToken, service().token());
}

// With no cached token the request is still sent: the service records exactly one request and
// refuses it.
TEST_F(ResponseHandling, WithoutTokenTheServiceRefuses) {
  client_->cachedToken.reset();
  auto error = failure(client_->get<ProfileResponse>(kProfile));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), Kind::unauthenticated);
  auto seen = service().requests(kProfile);
  ASSERT_EQ(seen.size(), 1u);
  // Header names are compared with namesEqual, so no Authorization header in any spelling of its
  // case may be present.
  for (const auto& field : seen[0]["headers"]) {
    EXPECT_FALSE(HTTPHeaders::namesEqual(field[0].get<std::string>(), "Authorization"));
  }
}

// Each rule makes the profile body undecodable; every description starts with "Decode failed: "
// and ends with "body: " and the body text.
TEST_F(ResponseHandling, DecodeFailuresCarryTheBodyText) {
  const std::string long250(250, 'x');
  const std::string exact200(200, 'y');
  struct Case {
    const char* label;
    nlohmann::json rule;
    std::string textEnd;  // how the description ends
  } cases[] = {
      {"wrong shape", {{"mode", "wrong-shape"}}, R"(body: {"user_id":7,"is_admin":"yes"})"},
      {"not JSON", {{"mode", "not-json"}}, "body: <html>this is not JSON</html>"},
      {"not UTF-8", {{"mode", "non-utf8"}}, "body: <non-utf8>"},
      {"empty 200", {{"mode", "empty"}, {"status", 200}}, " " + kDash + " body: "},
      {"250 characters",
       {{"mode", "not-json"}, {"body", long250}},
       "body: " + std::string(200, 'x') + "\u2026"},
      {"exactly 200 characters", {{"mode", "not-json"}, {"body", exact200}}, "body: " + exact200},
      // Well-formed JSON, but beyond the range of a double.
      {"number out of range", {{"mode", "not-json"}, {"body", "6e656"}}, "body: 6e656"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    service().reset();
    service().fail(kProfile, c.rule);
    auto error = failure(client_->get<ProfileResponse>(kProfile));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Kind::decode);
    const std::string text = error->errorDescription();
    EXPECT_TRUE(text::startsWith(text, "Decode failed: ")) << text;
    // The ending checks the body rendering: 250 x's become 200 x's plus an ellipsis, exactly 200
    // stay whole with none, invalid UTF-8 shows as <non-utf8>, and an empty 200 ends right after
    // "body: ".
    EXPECT_TRUE(text::endsWith(text, c.textEnd)) << text;
  }
}

// The payload keeps all 1000 bytes; only the description cuts them to the first 200 plus an
// ellipsis.
TEST_F(ResponseHandling, LongErrorBodyIsKeptWholeAndShownShort) {
  const std::string body(1000, 'e');
  service().failWithStatus(kProfile, 500, body);
  auto error = failure(client_->get<ProfileResponse>(kProfile));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->payload(), body);
  EXPECT_EQ(error->errorDescription(),
            "HTTP 500 " + kDash + " " + std::string(200, 'e') + "\u2026");
}

// A 502 with invalid UTF-8 stays Kind::http, but its payload becomes empty, so the description
// ends in kDash and a trailing space.
TEST_F(ResponseHandling, ErrorBodyThatIsNotUTF8BecomesEmpty) {
  service().fail(kProfile, {{"mode", "non-utf8"}, {"status", 502}});
  auto error = failure(client_->get<ProfileResponse>(kProfile));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), Kind::http);
  EXPECT_EQ(error->payload(), "");
  EXPECT_EQ(error->errorDescription(), "HTTP 502 " + kDash + " ");
}

// A PATCH succeeds on no body, an empty 200, or any JSON value, object or array alike, and fails
// to decode only on plain text.
TEST_F(ResponseHandling, EmptyBodiesPassOnlyForThePatch) {
  const char* kAlerts = "/api/push/event-alerts";
  const EventAlertsPatchRequest mute{"alert_fomc", "user_2nbTestTrader", false};
  struct Case {
    const char* label;
    std::optional<nlohmann::json> rule;
    bool succeeds;
  } cases[] = {
      {"the service's own 204", std::nullopt, true},
      {"an empty 200", nlohmann::json{{"mode", "empty"}, {"status", 200}}, true},
      {"a JSON document", nlohmann::json{{"status", 200}, {"body", R"({"ok":true})"}}, true},
      {"a JSON array", nlohmann::json{{"status", 200}, {"body", "[1,2]"}}, true},
      {"plain text", nlohmann::json{{"mode", "not-json"}, {"body", "done"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    service().reset();
    // Without a rule the service gives its own answer to the patch, the case the label calls its
    // own 204.
    if (c.rule) service().fail(kAlerts, *c.rule);
    if (c.succeeds) {
      EXPECT_NO_THROW(run(client_->patch(kAlerts, mute)));
    } else {
      auto error = failure(client_->patch(kAlerts, mute));
      ASSERT_TRUE(error);
      EXPECT_EQ(error->kind(), Kind::decode);
    }
  }
  // The same empty answer to a POST is no answer at all.
  service().reset();
  // The same empty-200 rule on a POST that expects a PortfolioSnapshotResponse is a decode failure
  // whose description ends with an empty body.
  service().fail("/api/portfolio/snapshot", {{"mode", "empty"}, {"status", 200}});
  auto error = failure(client_->post<PortfolioSnapshotResponse>(
      "/api/portfolio/snapshot", PortfolioSnapshotRequest{"user_2nbTestTrader", true}));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), Kind::decode);
  EXPECT_TRUE(text::endsWith(error->errorDescription(), " " + kDash + " body: "));
}

}  // namespace
}  // namespace nb::test
