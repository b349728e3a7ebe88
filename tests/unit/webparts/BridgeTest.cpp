/*
 * Tests the coordinator's script-message bridge and its device-token injection through a fake web
 * view. Messages posted under the bridge name are checked against the service's own origins and
 * acted on from the main executor. openExternal hands a web address to the workspace; clerkToken
 * writes the API client's cached token and expiry. Each test posts, confirms nothing happened yet,
 * then drains the manual executor. DeviceTokenTest posts a notification carrying the push token
 * and checks the script injected into the web state's current view.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/log/Logger.hpp"
#include "unit/webparts/CoordinatorFixture.hpp"

namespace nb::test {
namespace {

using nlohmann::json;

class BridgeTest : public CoordinatorTest {
 protected:
  // Posts through the fake view's user content controller, as the page-side relay would. By
  // default it posts from the service's main frame.
  void post(json body, const std::string& origin = "https://nimbaro.app", bool mainFrame = true) {
    view->postScriptMessage("nbMacBridge", std::move(body), origin, mainFrame);
  }

  // Declared before view so that it exists when the served view is wired to it. The view's bridge
  // handler holds it only weakly, as the test for a destroyed coordinator relies on.
  std::shared_ptr<Coordinator> coordinator = makeCoordinator();
  std::shared_ptr<FakeWebView> view = makeServedView(coordinator);
};

struct OpenCase {
  const char* name;
  json body;
  const char* origin;
  const char* opened;  // or null
};

TEST_F(BridgeTest, OpensWebAddressesFromTheServicesFramesOnly) {
  // Only http and https addresses with a host are opened, exactly as sent, capital scheme
  // included. mailto is refused here even though canHandOver allows it, as are file, schemeless,
  // malformed, non-string and missing urls. Messages from foreign, look-alike or opaque frames are
  // refused, and so are bodies without a known string action.
  const OpenCase cases[] = {
      {"https",
       {{"action", "openExternal"}, {"url", "https://example.org/a"}},
       "https://nimbaro.app",
       "https://example.org/a"},
      {"scheme in capitals",
       {{"action", "openExternal"}, {"url", "HTTPS://example.org/b"}},
       "https://nimbaro.app",
       "HTTPS://example.org/b"},
      {"http from the second domain",
       {{"action", "openExternal"}, {"url", "http://example.org/c"}},
       "https://nimbaro.com",
       "http://example.org/c"},
      {"backslash for a slash",
       {{"action", "openExternal"}, {"url", "http:/\\example.org/"}},
       "https://nimbaro.app",
       nullptr},
      {"no slashes",
       {{"action", "openExternal"}, {"url", "https:example.org"}},
       "https://nimbaro.app",
       nullptr},
      {"mailto",
       {{"action", "openExternal"}, {"url", "mailto:a@example.org"}},
       "https://nimbaro.app",
       nullptr},
      {"file",
       {{"action", "openExternal"}, {"url", "file:///etc/passwd"}},
       "https://nimbaro.app",
       nullptr},
      {"no scheme",
       {{"action", "openExternal"}, {"url", "example.org/a"}},
       "https://nimbaro.app",
       nullptr},
      {"empty", {{"action", "openExternal"}, {"url", ""}}, "https://nimbaro.app", nullptr},
      {"url not a string",
       {{"action", "openExternal"}, {"url", 5}},
       "https://nimbaro.app",
       nullptr},
      {"url missing", {{"action", "openExternal"}}, "https://nimbaro.app", nullptr},
      {"foreign frame",
       {{"action", "openExternal"}, {"url", "https://example.org/a"}},
       "https://evil.example",
       nullptr},
      {"glued host frame",
       {{"action", "openExternal"}, {"url", "https://example.org/a"}},
       "https://evilnimbaro.app",
       nullptr},
      {"opaque frame",
       {{"action", "openExternal"}, {"url", "https://example.org/a"}},
       "null",
       nullptr},
      {"body not an object", json::array({"openExternal", "https://example.org/a"}),
       "https://nimbaro.app", nullptr},
      {"action not a string",
       {{"action", 1}, {"url", "https://example.org/a"}},
       "https://nimbaro.app",
       nullptr},
      {"unknown action",
       {{"action", "openInternal"}, {"url", "https://example.org/a"}},
       "https://nimbaro.app",
       nullptr},
  };
  for (const auto& c : cases) {
    opened.clear();
    post(c.body, c.origin);
    // Nothing opens during post itself: the open is queued on the main executor.
    EXPECT_TRUE(opened.opened().empty()) << c.name << ": opened from the main queue";
    executor.runUntilIdle();
    if (c.opened) {
      EXPECT_EQ(openedURLs(), std::vector<std::string>{c.opened}) << c.name;
    } else {
      EXPECT_TRUE(opened.opened().empty()) << c.name;
    }
  }
}

TEST_F(BridgeTest, IgnoresMessagesToAnotherName) {
  ScriptMessage m;
  m.name = "somethingElse";
  m.body = {{"action", "openExternal"}, {"url", "https://example.org/a"}};
  m.frameOrigin = "https://nimbaro.app";
  m.frameOriginHost = "nimbaro.app";
  // The message is delivered straight to the coordinator, skipping the controller's name routing,
  // so the coordinator itself must check the name.
  coordinator->didReceiveScriptMessage(m);
  executor.runUntilIdle();
  EXPECT_TRUE(opened.opened().empty());
}

struct TokenCase {
  const char* name;
  json body;
  const char* origin;
  std::optional<std::string> token;
  std::optional<double> expiry;
};

TEST_F(BridgeTest, WritesTheSessionTokenIntoTheServiceClientsCache) {
  // value must be a non-empty string, or the token becomes none. exp must be a JSON number, or the
  // expiry becomes none, whatever happens to the token. Both are replaced on every accepted
  // message, so a missing field clears the previous value.
  const TokenCase cases[] = {
      {"token and expiry",
       {{"action", "clerkToken"}, {"value", "jwt-1"}, {"exp", 1700000000}},
       "https://nimbaro.app",
       "jwt-1",
       1700000000.0},
      {"fractional expiry",
       {{"action", "clerkToken"}, {"value", "jwt-1"}, {"exp", 1700000000.5}},
       "https://nimbaro.app",
       "jwt-1",
       1700000000.5},
      {"sign-out clears both",
       {{"action", "clerkToken"}, {"value", nullptr}, {"exp", nullptr}},
       "https://nimbaro.app",
       std::nullopt,
       std::nullopt},
      {"empty token, expiry kept",
       {{"action", "clerkToken"}, {"value", ""}, {"exp", 42}},
       "https://nimbaro.app",
       std::nullopt,
       42.0},
      {"expiry as text is none",
       {{"action", "clerkToken"}, {"value", "jwt-2"}, {"exp", "1700"}},
       "https://nimbaro.app",
       "jwt-2",
       std::nullopt},
      {"expiry as a boolean is none",
       {{"action", "clerkToken"}, {"value", "jwt-2"}, {"exp", true}},
       "https://nimbaro.app",
       "jwt-2",
       std::nullopt},
      {"no expiry never runs out",
       {{"action", "clerkToken"}, {"value", "jwt-3"}},
       "https://nimbaro.app",
       "jwt-3",
       std::nullopt},
      {"token not a string",
       {{"action", "clerkToken"}, {"value", 12}, {"exp", 9}},
       "https://nimbaro.app",
       std::nullopt,
       9.0},
  };
  for (const auto& c : cases) {
    // The seeded values show that each case overwrites them rather than leaving them alone.
    api.cachedToken = "before";
    api.cachedTokenExpiresAt = Date(1.0);
    post(c.body, c.origin);
    EXPECT_EQ(api.cachedToken, std::optional<std::string>("before")) << c.name << ": written later";
    executor.runUntilIdle();
    EXPECT_EQ(api.cachedToken, c.token) << c.name;
    ASSERT_EQ(api.cachedTokenExpiresAt.has_value(), c.expiry.has_value()) << c.name;
    if (c.expiry) {
      // exp is taken as seconds since 1970, with fractions kept.
      EXPECT_EQ(api.cachedTokenExpiresAt->timeIntervalSince1970(), *c.expiry) << c.name;
    }
  }
}

TEST_F(BridgeTest, ATokenFromAForeignFrameChangesNothing) {
  api.cachedToken = "mine";
  api.cachedTokenExpiresAt.reset();
  // The last origin starts with the service's host but ends in another domain, and it must not
  // match.
  for (const char* origin : {"https://evil.example", "null", "https://nimbaro.app.evil.example"}) {
    post({{"action", "clerkToken"}, {"value", "stolen"}, {"exp", 1}}, origin, /*mainFrame=*/false);
    executor.runUntilIdle();
    EXPECT_EQ(api.cachedToken, std::optional<std::string>("mine")) << origin;
    EXPECT_FALSE(api.cachedTokenExpiresAt) << origin;
  }
}

TEST_F(BridgeTest, AFrameOfTheServicesOwnOriginMayTalkToTheBridge) {
  // A subframe is accepted when its origin is the service's own.
  post({{"action", "clerkToken"}, {"value", "from-frame"}}, "https://nimbaro.app", false);
  executor.runUntilIdle();
  EXPECT_EQ(api.cachedToken, std::optional<std::string>("from-frame"));
}

// Hosts the pages may visit are not origins that speak for the user: another port, plain
// http, a subdomain, a sign-in or payment host, an opaque (sandboxed) frame.
TEST_F(BridgeTest, OnlyTheServicesOwnOriginsPushTokensOrOpenAddresses) {
  struct Case {
    const char* origin;
    bool service;
  };
  // Only https on the default port at a service host counts. The host matches in any letter case,
  // and an explicit 443 is the same origin. In-app hosts that are not service origins, subdomains,
  // other ports, plain http, and opaque or empty origins are refused.
  const Case cases[] = {
      {"https://nimbaro.app", true},
      {"https://NIMBARO.app:443", true},
      {"https://nimbaro.com", true},
      {"https://nimbaro.app:8443", false},
      {"http://nimbaro.app", false},
      {"http://nimbaro.com", false},
      {"https://www.nimbaro.app", false},
      {"https://app.nimbaro.com", false},
      {"https://clerk.com", false},
      {"https://accounts.clerk.com", false},
      {"https://evil.stripe.com", false},
      {"https://accounts.dev", false},
      {"null", false},
      {"", false},
  };
  for (const auto& c : cases) {
    LogCapture log;
    api.cachedToken = "mine";
    opened.clear();
    // Both actions are posted for each origin, so a refused origin logs the rejection twice.
    post({{"action", "clerkToken"}, {"value", "pushed"}}, c.origin, false);
    post({{"action", "openExternal"}, {"url", "https://example.org/x"}}, c.origin, false);
    executor.runUntilIdle();
    EXPECT_EQ(api.cachedToken, std::optional<std::string>(c.service ? "pushed" : "mine"))
        << c.origin;
    EXPECT_EQ(opened.opened().size(), c.service ? 1u : 0u) << c.origin;
    // An empty origin is logged under a fixed phrase instead of as empty text.
    const std::string named = *c.origin ? c.origin : "an unknown origin";
    EXPECT_EQ(log.count("bridge message from " + named + " ignored: not the service's origin"),
              c.service ? 0u : 2u)
        << c.origin;
  }
}

TEST_F(BridgeTest, TheLocalServiceSpeaksPlainHttpOnItsOwnPortOnly) {
  // The fixture installs its hosts again for every test, so this override stays local to this
  // test.
  BuildSettings s = Bundle::main().settings();
  s.serviceBaseURL = "http://127.0.0.1:4567";
  s.inAppHosts = {"127.0.0.1", "nimbaro.com"};
  Bundle::main().overrideSettings(s);
  // With a local service base, plain http is accepted only at that exact host and port. Another
  // port, https, or another name for the loopback host is refused, while https on the other listed
  // host is still accepted.
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:4567", true},   {"http://127.0.0.1:4568", false},
      {"https://127.0.0.1:4567", false}, {"http://localhost:4567", false},
      {"https://nimbaro.com", true},
  };
  for (const auto& [origin, service] : cases) {
    api.cachedToken.reset();
    post({{"action", "clerkToken"}, {"value", "t"}}, origin);
    executor.runUntilIdle();
    EXPECT_EQ(api.cachedToken.has_value(), service) << origin;
  }
  // Plain http elsewhere is no service origin, even when the build names it so.
  s.serviceBaseURL = "http://nimbaro.app";
  s.inAppHosts = {"nimbaro.app"};
  Bundle::main().overrideSettings(s);
  api.cachedToken.reset();
  post({{"action", "clerkToken"}, {"value", "t"}}, "http://nimbaro.app");
  executor.runUntilIdle();
  EXPECT_FALSE(api.cachedToken);
}

TEST_F(BridgeTest, MessagesAfterTheCoordinatorIsGoneAreDropped) {
  // Dropping the test's reference destroys the coordinator. The bridge handler does not keep it
  // alive, so the post finds no coordinator and must not throw.
  coordinator.reset();
  api.cachedToken = "kept";
  EXPECT_NO_THROW(post({{"action", "clerkToken"}, {"value", "late"}}));
  executor.runUntilIdle();
  EXPECT_EQ(api.cachedToken, std::optional<std::string>("kept"));
}

// MARK: - Device token

class DeviceTokenTest : public BridgeTest {
 protected:
  // Subscribes this fixture's coordinator to the device-token notification before each test.
  void SetUp() override { coordinator->observeDeviceToken(); }
  void broadcast(std::any object) {
    // The notification's object carries the token. The coordinator's reaction is queued, hence the
    // drain.
    center.post("NimbaroAPNsTokenReceived", std::move(object));
    executor.runUntilIdle();
  }
};

TEST_F(DeviceTokenTest, IsInjectedIntoTheCurrentView) {
  auto current = FakeWebView::make();
  webState.setWebView(current);
  broadcast(std::string("0a1bff"));
  ASSERT_EQ(current->evaluations.size(), 1u);
  const auto& e = current->evaluations[0];
  // The script is run without a completion handler.
  EXPECT_FALSE(e.hasCompletion);
  EXPECT_EQ(e.script, WebViewContainer::Coordinator::deviceTokenScript("0a1bff"));
  EXPECT_NE(e.script.find("\"0a1bff\""), std::string::npos);
  EXPECT_NE(e.script.find("'nimbaro-mac-token'"), std::string::npos);
  EXPECT_NE(e.script.find("window.NBMacBridge.deviceToken"), std::string::npos);
  // Injection targets the web state's current view, not the view the coordinator serves.
  EXPECT_TRUE(view->evaluations.empty()) << "the coordinator's own view is not current";
}

TEST_F(DeviceTokenTest, IsLostWithoutACurrentView) {
  broadcast(std::string("abcd"));
  auto later = FakeWebView::make();
  webState.setWebView(later);
  executor.runUntilIdle();
  // A token posted while there is no current view is not kept for a view set later.
  EXPECT_TRUE(later->evaluations.empty());
}

TEST_F(DeviceTokenTest, IgnoresAnObjectThatIsNoText) {
  auto current = FakeWebView::make();
  webState.setWebView(current);
  // Objects that are not strings, including an empty std::any, are ignored.
  broadcast(42);
  broadcast(std::any{});
  EXPECT_TRUE(current->evaluations.empty());
}

TEST_F(DeviceTokenTest, CannotBreakOutOfItsScript) {
  auto current = FakeWebView::make();
  webState.setWebView(current);
  // The token mixes an apostrophe, a backslash, a double quote, a statement and a newline.
  broadcast(std::string("ab'cd\\\"); alert(1); //\n"));
  ASSERT_EQ(current->evaluations.size(), 1u);
  const std::string& script = current->evaluations[0].script;
  // The only apostrophe left is the one that opens the fixed key, so every apostrophe in the token
  // was removed.
  EXPECT_EQ(script.find('\''), script.find("'nimbaro-mac-token'")) << "apostrophes removed";
  // The backslash, quote and newline are escaped inside one JSON string literal, so the statement
  // stays text.
  EXPECT_NE(script.find(R"("abcd\\\"); alert(1); //\n")"), std::string::npos)
      << "the token stays one string literal";
}

TEST_F(DeviceTokenTest, EachLiveCoordinatorInjectsOnce) {
  auto second = makeCoordinator();
  second->observeDeviceToken();
  auto current = FakeWebView::make();
  webState.setWebView(current);
  broadcast(std::string("beef"));
  // Two live observing coordinators inject once each. After the second is destroyed only one
  // injection remains, so its observer was removed along with it.
  EXPECT_EQ(current->evaluations.size(), 2u);
  second.reset();
  current->evaluations.clear();
  broadcast(std::string("beef"));
  EXPECT_EQ(current->evaluations.size(), 1u) << "a coordinator's observer goes with it";
}

}  // namespace
}  // namespace nb::test
