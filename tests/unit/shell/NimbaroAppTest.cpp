/*
 * Tests NimbaroApp::webURL. It maps a link with the nimbaro scheme, matched in any letter case,
 * onto the service by putting the link's host, path, query and fragment after the base URL's
 * scheme, host and port. The base URL's path is dropped. Other schemes, relative references and
 * opaque links give none. The fixture saves the build settings before each case and restores them
 * afterwards, because every case overrides the service base URL.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Nimbaro/shell/NimbaroApp.hpp"
#include "platform/foundation/Bundle.hpp"

namespace nb {
namespace {

struct DeepLinkCase {
  const char* name;
  const char* base;  // service base URL
  const char* link;
  // The expected absoluteString of the mapped page.
  std::optional<std::string> page;  // none: not a link of the application
};

class DeepLinkTest : public testing::TestWithParam<DeepLinkCase> {
 protected:
  // Keeps the settings so that the base URL override made in a case does not carry over into later
  // cases or suites.
  void SetUp() override { saved_ = Bundle::main().settings(); }
  void TearDown() override { Bundle::main().overrideSettings(saved_); }

 private:
  BuildSettings saved_;
};

TEST_P(DeepLinkTest, MapsTheLinkToAServicePage) {
  const DeepLinkCase& c = GetParam();
  Bundle::main().overrideServiceBaseURL(c.base);
  std::optional<URL> link = URL::parse(c.link);
  ASSERT_TRUE(link.has_value()) << c.link;
  std::optional<URL> page = NimbaroApp::webURL(*link);
  if (!c.page) {
    // The streamed message is evaluated only when the expectation fails, which is when page holds
    // a value.
    EXPECT_FALSE(page.has_value()) << page->absoluteString();
    return;
  }
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->absoluteString(), *c.page);
}

constexpr const char* kProd = "https://nimbaro.app";
constexpr const char* kLocal = "http://127.0.0.1:8765";

INSTANTIATE_TEST_SUITE_P(
    Links, DeepLinkTest,
    testing::Values(
        DeepLinkCase{"HostAndQuery", kProd, "nimbaro://stock-detail?ticker=NVDA",
                     "https://nimbaro.app/stock-detail?ticker=NVDA"},
        DeepLinkCase{"DashboardTab", kProd, "nimbaro://stock-universe-dashboard?tab=watchlist",
                     "https://nimbaro.app/stock-universe-dashboard?tab=watchlist"},
        DeepLinkCase{"HostOnly", kProd, "nimbaro://profile", "https://nimbaro.app/profile"},
        DeepLinkCase{"HostPathFragment", kProd, "nimbaro://a/b#c", "https://nimbaro.app/a/b#c"},
        DeepLinkCase{"UpperCaseScheme", kProd, "NIMBARO://news", "https://nimbaro.app/news"},
        DeepLinkCase{"MixedCaseScheme", kProd, "Nimbaro://news", "https://nimbaro.app/news"},
        DeepLinkCase{"Bare", kProd, "nimbaro://", "https://nimbaro.app/"},
        DeepLinkCase{"EmptyHostWithPath", kProd, "nimbaro:///intelligence",
                     "https://nimbaro.app/intelligence"},
        DeepLinkCase{"NoQueryNoFragment", kProd, "nimbaro://news/today",
                     "https://nimbaro.app/news/today"},
        DeepLinkCase{"EscapesKeptAsWritten", kProd, "nimbaro://search?q=a%20b&x=%2F#f%20g",
                     "https://nimbaro.app/search?q=a%20b&x=%2F#f%20g"},
        DeepLinkCase{"EscapedPathStaysEscaped", kProd, "nimbaro://news/a%20b",
                     "https://nimbaro.app/news/a%20b"},
        // The parser gives "/" for a root path and drops a trailing "/" after a deeper one.
        DeepLinkCase{"HostWithRootPath", kProd, "nimbaro://news/", "https://nimbaro.app/news/"},
        DeepLinkCase{"TrailingSlashDropped", kProd, "nimbaro://news/today/",
                     "https://nimbaro.app/news/today"},
        DeepLinkCase{"LocalServiceKeepsSchemeAndPort", kLocal, "nimbaro://stock-detail?ticker=AAPL",
                     "http://127.0.0.1:8765/stock-detail?ticker=AAPL"},
        DeepLinkCase{"LocalServiceBare", kLocal, "nimbaro://", "http://127.0.0.1:8765/"},
        DeepLinkCase{"BasePathIsNotUsed", "https://nimbaro.app/app/", "nimbaro://profile",
                     "https://nimbaro.app/profile"},
        DeepLinkCase{"WebLinkIgnored", kProd, "https://nimbaro.app/news", std::nullopt},
        DeepLinkCase{"FileLinkIgnored", kProd, "file:///etc/passwd", std::nullopt},
        DeepLinkCase{"OtherAppIgnored", kProd, "nimbarox://news", std::nullopt},
        DeepLinkCase{"RelativeReferenceIgnored", kProd, "/news", std::nullopt},
        // Without an authority the path does not start with "/", which forms no URL with a host.
        DeepLinkCase{"OpaqueLinkIgnored", kProd, "nimbaro:news", std::nullopt}),
    [](const testing::TestParamInfo<DeepLinkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nb
