/*
 * Tests Bundle, the process-wide holder of build settings such as identifiers, the service URL,
 * in-app hosts, the update feed and versions. The fixture saves Bundle::main().settings() before
 * each test and puts it back with overrideSettings afterwards, because every test changes that one
 * shared instance. Overrides from the environment are read when the bundle is first used, so those
 * cases run in child processes through EXPECT_EXIT.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/foundation/Bundle.hpp"

namespace nb {
namespace {

// Restores the process's bundle settings after each test.
class BundleTest : public testing::Test {
 protected:
  void SetUp() override { saved_ = Bundle::main().settings(); }
  void TearDown() override { Bundle::main().overrideSettings(saved_); }

  // The service URL is given in mixed case with a trailing slash so the tests can see how it is
  // normalised.
  static BuildSettings sample() {
    BuildSettings s;
    s.bundleIdentifier = "app.example.client";
    s.appGroupIdentifier = "group.app.example";
    s.serviceBaseURL = "https://Service.Example/";
    s.inAppHosts = {"service.example", "auth.example"};
    s.updateFeedURL = "https://service.example/feed.xml";
    s.shortVersion = "2.3.4";
    s.buildVersion = "57";
    s.copyright = "Copyright \xC2\xA9 Example";
    return s;
  }

 private:
  BuildSettings saved_;
};

// The settings built into the binary must be complete: non-empty identifiers and versions, a
// service URL that parses, and at least one in-app host, none of them empty or containing ';'.
TEST_F(BundleTest, CompiledSettingsAreComplete) {
  BuildSettings s = BuildSettings::compiled();
  EXPECT_FALSE(s.bundleIdentifier.empty());
  EXPECT_FALSE(s.appGroupIdentifier.empty());
  EXPECT_TRUE(URL::parse(s.serviceBaseURL));
  ASSERT_FALSE(s.inAppHosts.empty());
  for (const std::string& host : s.inAppHosts) {
    EXPECT_FALSE(host.empty());
    EXPECT_EQ(host.find(';'), std::string::npos) << host;
  }
  EXPECT_FALSE(s.shortVersion.empty());
  EXPECT_FALSE(s.buildVersion.empty());
}

// infoValue maps Info keys onto settings. The service URL comes back without its trailing slash,
// and unknown or empty keys give nullopt.
TEST_F(BundleTest, ReadsInformationValuesByKey) {
  Bundle& bundle = Bundle::main();
  bundle.overrideSettings(sample());
  struct Case {
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"CFBundleIdentifier", "app.example.client"},
      {"CFBundleShortVersionString", "2.3.4"},
      {"CFBundleVersion", "57"},
      {"NSHumanReadableCopyright", "Copyright \xC2\xA9 Example"},
      {"SUFeedURL", "https://service.example/feed.xml"},
      {"NBServiceBaseURL", "https://Service.Example"},
      {"CFBundleName", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bundle.infoValue(c.key), c.value) << c.key;
  }

  BuildSettings empty = sample();
  empty.shortVersion.clear();
  empty.copyright.clear();
  bundle.overrideSettings(empty);
  // An empty setting reads as nullopt rather than as an empty string.
  EXPECT_FALSE(bundle.infoValue("CFBundleShortVersionString"));
  EXPECT_FALSE(bundle.infoValue("NSHumanReadableCopyright"));
}

// serviceBaseURLString drops every trailing slash ("//" included) and keeps the case as written,
// while serviceHost is lowercased. A base with no host, or one that is not a URL at all, keeps its
// text and has an empty host.
TEST_F(BundleTest, ServiceURLHasNoTrailingSlashAndALowerCaseHost) {
  Bundle& bundle = Bundle::main();
  struct Case {
    const char* base;
    const char* text;
    const char* host;
  } cases[] = {
      {"https://Service.Example/", "https://Service.Example", "service.example"},
      {"https://service.example//", "https://service.example", "service.example"},
      {"https://service.example", "https://service.example", "service.example"},
      {"http://127.0.0.1:5123/", "http://127.0.0.1:5123", "127.0.0.1"},
      {"https://service.example/app/", "https://service.example/app", "service.example"},
      {"nimbaro://", "nimbaro://", ""},
      {"not a url", "not a url", ""},
  };
  for (const Case& c : cases) {
    BuildSettings s = sample();
    s.serviceBaseURL = c.base;
    bundle.overrideSettings(s);
    EXPECT_EQ(bundle.serviceBaseURLString(), c.text) << c.base;
    EXPECT_EQ(bundle.serviceHost(), c.host) << c.base;
  }
  bundle.overrideSettings(sample());
  ASSERT_TRUE(bundle.serviceBaseURL());
  // The parsed URL's absoluteString keeps the host's case as written.
  EXPECT_EQ(bundle.serviceBaseURL()->absoluteString(), "https://Service.Example");
}

// Overriding the service URL replaces only the first in-app host with the new host, lowercased,
// and keeps the rest; with no hosts at all, the new host becomes the only one.
TEST_F(BundleTest, OverridingTheServiceURLMakesItsHostTheFirstInAppHost) {
  Bundle& bundle = Bundle::main();
  bundle.overrideSettings(sample());
  bundle.overrideServiceBaseURL("http://127.0.0.1:5123");
  EXPECT_EQ(bundle.serviceBaseURLString(), "http://127.0.0.1:5123");
  EXPECT_EQ(bundle.serviceHost(), "127.0.0.1");
  EXPECT_EQ(bundle.inAppHosts(), (std::vector<std::string>{"127.0.0.1", "auth.example"}));
  EXPECT_EQ(bundle.infoValue("NBServiceBaseURL"), "http://127.0.0.1:5123");
  // Everything else stays.
  EXPECT_EQ(bundle.bundleIdentifier(), "app.example.client");

  bundle.overrideServiceBaseURL("https://LOCAL.Example:8443/");
  EXPECT_EQ(bundle.inAppHosts().front(), "local.example");

  BuildSettings noHosts = sample();
  noHosts.inAppHosts.clear();
  bundle.overrideSettings(noHosts);
  bundle.overrideServiceBaseURL("http://localhost:1");
  EXPECT_EQ(bundle.inAppHosts(), (std::vector<std::string>{"localhost"}));
}

TEST_F(BundleTest, RefusesAnOverrideThatIsNoServiceURL) {
  Bundle& bundle = Bundle::main();
  bundle.overrideSettings(sample());
  // Refused: empty text, non-URLs, a relative path, a URL without a host, a non-web scheme, and an
  // empty authority. Each throws std::invalid_argument.
  for (const char* bad : {"", "not a url", "/relative", "nimbaro://", "mailto:a@b", "http:///x"}) {
    EXPECT_THROW(bundle.overrideServiceBaseURL(bad), std::invalid_argument) << bad;
  }
  // A refused override leaves both the URL and the hosts as they were.
  EXPECT_EQ(bundle.serviceBaseURLString(), "https://Service.Example");
  EXPECT_EQ(bundle.inAppHosts().front(), "service.example");
}

// The environment is read when the bundle is first used, so each case runs in a fresh
// process of its own.
TEST(BundleEnvironment, OverridesTheServiceURLWhenSetAndNotEmpty) {
  // The threadsafe style re-executes the test binary for each EXPECT_EXIT, so each child starts
  // with a bundle that has not yet been used and reads the variable afresh.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Computed in the parent process and checked at the end, so the compiled settings used for
  // comparison inside the children have a host.
  const std::string compiledHost = [] {
    std::optional<URL> u = URL::parse(BuildSettings::compiled().serviceBaseURL);
    return u && u->host() ? *u->host() : std::string();
  }();
  EXPECT_EXIT(
      {
        setenv("NB_SERVICE_BASE_URL", "http://127.0.0.1:4567/", 1);
        Bundle& b = Bundle::main();
        bool ok = b.serviceBaseURLString() == "http://127.0.0.1:4567" &&
                  b.inAppHosts().front() == "127.0.0.1";
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // An empty value is ignored without a message: the compiled URL stays.
  EXPECT_EXIT(
      {
        setenv("NB_SERVICE_BASE_URL", "", 1);
        Bundle& b = Bundle::main();
        std::exit(b.settings().serviceBaseURL == BuildSettings::compiled().serviceBaseURL ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // A value that is not a URL is ignored with a message on stderr, and the in-app hosts stay as
  // compiled.
  EXPECT_EXIT(
      {
        setenv("NB_SERVICE_BASE_URL", "no url at all", 1);
        Bundle& b = Bundle::main();
        bool ok = b.settings().serviceBaseURL == BuildSettings::compiled().serviceBaseURL &&
                  b.inAppHosts() == BuildSettings::compiled().inAppHosts;
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "NB_SERVICE_BASE_URL ignored");
  EXPECT_FALSE(compiledHost.empty());
}

// Only web URLs may replace the update feed; the file URL is ignored, and a notice saying so goes
// to stderr.
TEST(BundleEnvironment, PointsTheUpdateFeedElsewhereOnlyForWebURLs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("NB_UPDATE_FEED_URL", "http://127.0.0.1:4567/appcast.xml", 1);
        std::exit(Bundle::main().infoValue("SUFeedURL") == "http://127.0.0.1:4567/appcast.xml" ? 0
                                                                                               : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        setenv("NB_UPDATE_FEED_URL", "file:///tmp/appcast.xml", 1);
        std::exit(Bundle::main().settings().updateFeedURL == BuildSettings::compiled().updateFeedURL
                      ? 0
                      : 1);
      },
      testing::ExitedWithCode(0), "NB_UPDATE_FEED_URL ignored");
}

}  // namespace
}  // namespace nb
