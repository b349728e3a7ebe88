// The symbol of a tab: ticker first, then exact page paths, else the globe.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Nimbaro/web/TabIcon.hpp"
#include "unit/views/ViewsFixture.hpp"

namespace nb {
namespace {

struct IconCase {
  const char* url;
  std::optional<std::string> ticker;
  const char* symbol;
};

class TabIconTest : public testing::TestWithParam<IconCase> {};

TEST_P(TabIconTest, PicksTheFirstMatchingRule) {
  const IconCase& c = GetParam();
  WorkspaceStore::Tab tab{"tab_X", "X", test::url(c.url), c.ticker, std::nullopt};
  EXPECT_EQ(tabIconName(tab), c.symbol) << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TabIconTest,
    testing::Values(
        // The ticker rule comes first, an empty ticker included.
        IconCase{"https://nimbaro.test/news", "NVDA", "chart.line.uptrend.xyaxis"},
        IconCase{"https://nimbaro.test/", "", "chart.line.uptrend.xyaxis"},
        // Each page of the table.
        IconCase{"https://nimbaro.test/", std::nullopt, "square.grid.2x2"},
        IconCase{"https://nimbaro.test/stock-universe-dashboard?tab=market", std::nullopt,
                 "square.grid.2x2"},
        IconCase{"https://nimbaro.test/pro-charts", std::nullopt, "chart.xyaxis.line"},
        IconCase{"https://nimbaro.test/intelligence", std::nullopt, "sparkles"},
        IconCase{"https://nimbaro.test/news#top", std::nullopt, "newspaper"},
        IconCase{"https://nimbaro.test/briefings", std::nullopt, "doc.text"},
        IconCase{"https://nimbaro.test/screener", std::nullopt,
                 "line.3.horizontal.decrease.circle"},
        IconCase{"https://nimbaro.test/daytradesignals", std::nullopt, "bolt.fill"},
        IconCase{"https://nimbaro.test/swingtradesignals", std::nullopt, "bolt.fill"},
        IconCase{"https://nimbaro.test/longterm-signals", std::nullopt, "bolt.fill"},
        IconCase{"https://nimbaro.test/profile", std::nullopt, "person.crop.circle"},
        IconCase{"https://nimbaro.test/pricing", std::nullopt, "creditcard"},
        // A trailing slash is not part of the path; a percent-encoded path is decoded.
        IconCase{"https://nimbaro.test/news/", std::nullopt, "newspaper"},
        IconCase{"https://nimbaro.test/%6Eews", std::nullopt, "newspaper"},
        // No prefix matching, no case folding, no path at all.
        IconCase{"https://nimbaro.test/News", std::nullopt, "globe"},
        IconCase{"https://nimbaro.test/news/today", std::nullopt, "globe"},
        IconCase{"https://nimbaro.test/newsletter", std::nullopt, "globe"},
        IconCase{"https://nimbaro.test", std::nullopt, "globe"},
        IconCase{"https://example.org/somewhere", std::nullopt, "globe"}));

}  // namespace
}  // namespace nb
