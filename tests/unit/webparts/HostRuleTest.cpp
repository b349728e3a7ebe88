/*
 * Checks the rule for which hosts belong inside the application: a host is in if it equals an
 * entry or ends with a dot followed by one, compared without case. The tests call isInAppHostName
 * with explicit lists, and call isInAppHost and inAppHosts with the test hosts, where the service
 * host comes first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Nimbaro/web/WebViewContainer.hpp"
#include "unit/webparts/CoordinatorFixture.hpp"

namespace nb {
namespace {

struct HostCase {
  const char* host;
  bool inApp;
};

TEST(InAppHostRule, MatchesEqualHostsAndSubdomainsOnly) {
  const std::vector<std::string> hosts{"nimbaro.app", "clerk.com"};
  // A trailing dot, a shortened name and a bare top label all fail, as does the empty host.
  const HostCase cases[] = {
      {"nimbaro.app", true},           {"NIMBARO.App", true}, {"www.nimbaro.app", true},
      {"a.b.nimbaro.app", true},       {"clerk.com", true},   {"accounts.clerk.com", true},
      {"evilnimbaro.app", false},  // the entry glued to another label
      {"nimbaro.app.evil.com", false}, {"nimbaro.ap", false}, {"app", false},
      {"nimbaro.app.", false},         {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WebViewContainer::isInAppHostName(c.host, hosts), c.inApp) << c.host;
  }
}

TEST(InAppHostRule, IgnoresEmptyEntries) {
  // An empty entry matches nothing, not even the empty host, while the other entry keeps working.
  const std::vector<std::string> hosts{"", "x.com"};
  EXPECT_FALSE(WebViewContainer::isInAppHostName("", hosts));
  EXPECT_FALSE(WebViewContainer::isInAppHostName("a.com", hosts));
  EXPECT_TRUE(WebViewContainer::isInAppHostName("a.x.com", hosts));
}

TEST(InAppHostRule, ReadsTheHostOfAURL) {
  test::useTestHosts();
  struct UrlCase {
    const char* url;
    bool inApp;
  };
  // The host is what follows any user part, so "user@" before accounts.clerk.com is ignored and
  // "nimbaro.app@" makes evil.example the host. Addresses without a host, such as mailto, a
  // relative path or the own scheme, are not in-app.
  const UrlCase cases[] = {
      {"https://Nimbaro.App/stock-universe-dashboard", true},
      {"http://nimbaro.app:8080/", true},
      {"https://user@accounts.clerk.com/sign-in", true},
      {"https://nimbaro.app@evil.example/", false},
      {"https://example.org/", false},
      {"mailto:help@nimbaro.app", false},
      {"/relative/path", false},
      {"nimbaro:///stock-detail", false},
  };
  for (const auto& c : cases) {
    auto url = URL::parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(WebViewContainer::isInAppHost(*url), c.inApp) << c.url;
  }
}

TEST(InAppHostRule, TheServiceHostComesFirst) {
  test::useTestHosts();
  // Pointing the service at a local address puts its host, without the port, at the front of the
  // list.
  Bundle::main().overrideServiceBaseURL("http://127.0.0.1:4567");
  EXPECT_EQ(WebViewContainer::inAppHosts().front(), "127.0.0.1");
  EXPECT_TRUE(WebViewContainer::isInAppHost(*URL::parse("http://127.0.0.1:4567/pages/x.html")));
  // Restores the test hosts for the tests that follow.
  test::useTestHosts();
}

}  // namespace
}  // namespace nb
