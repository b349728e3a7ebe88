/*
 * Tests the pure decisions behind the two widget views and the widget bundle. They cover which
 * watchlist rows are visible and how many each family shows, the link each widget opens, and the
 * percent, price, currency and relative time texts. They also cover badge, company name and
 * portfolio strip visibility, the brief's score and footer texts, and the bundle's list of
 * widgets. Every check calls a static function on values built in place, so nothing is stored and
 * no fixture is needed. The helpers make rows whose change is 0.5 and entries dated at time 0 with
 * no portfolio.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Nimbaro/shared/Palette.hpp"
#include "NimbaroWidgets/DailyBriefViewModel.hpp"
#include "NimbaroWidgets/DailyBriefWidget.hpp"
#include "NimbaroWidgets/NimbaroWidgetsBundle.hpp"
#include "NimbaroWidgets/WatchlistGlanceViewModel.hpp"
#include "NimbaroWidgets/WatchlistGlanceWidget.hpp"
#include "unit/widgets/RowTickers.hpp"

namespace nb {
namespace {

using test::tickers;

using Row = AppGroupContainer::WatchlistRow;
using Model = WatchlistGlanceViewModel;
// These short names for the families keep the case tables on one line each.
constexpr auto Small = WidgetFamily::systemSmall;
constexpr auto Medium = WidgetFamily::systemMedium;
constexpr auto Large = WidgetFamily::systemLarge;
constexpr auto ExtraLarge = WidgetFamily::systemExtraLarge;

// Only the price and the signal vary between rows, because those two decide visibility. The change
// is fixed at 0.5 and the last member is absent.
Row row(std::string ticker, double price, std::optional<std::string> signal = std::nullopt,
        std::optional<std::string> company = std::nullopt) {
  return Row{std::move(ticker), std::move(company), price, 0.5, std::move(signal), std::nullopt};
}

// The date and the missing portfolio do not matter to the row decisions tested here.
WatchlistEntry entryOf(std::vector<Row> rows) {
  return WatchlistEntry(Date(0), std::move(rows), std::nullopt);
}

// A row is visible when its price is a number above zero or it has any signal, even an empty one.
// When no row qualifies, all rows are kept in order, and an empty list stays empty. NaN and
// negative prices do not qualify.
TEST(WatchlistGlanceDecisions, VisibleRowsKeepPricedOrSignalledRowsElseAll) {
  struct Case {
    const char* name;
    std::vector<Row> rows;
    std::vector<std::string> visible;
  };
  const Case cases[] = {
      {"none qualifies: all, unfiltered", {row("A", 0), row("B", 0)}, {"A", "B"}},
      {"price or signal", {row("A", 0), row("B", 10), row("C", 0, "Buy")}, {"B", "C"}},
      {"empty signal counts", {row("A", 0, ""), row("B", 0)}, {"A"}},
      {"NaN price does not count", {row("A", std::nan("")), row("B", -1), row("C", 2)}, {"C"}},
      {"no rows", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tickers(Model::visibleRows(c.rows)), c.visible) << c.name;
  }
}

// shownRows takes the first visible rows up to a per-family limit: 1 for small, 4 for medium and 5
// for large. With fewer rows than the limit, all of them are shown.
TEST(WatchlistGlanceDecisions, EachFamilyTakesItsShareOfVisibleRows) {
  std::vector<Row> seven;
  for (const char* t : {"A", "B", "C", "D", "E", "F", "G"}) seven.push_back(row(t, 1));
  const WatchlistEntry entry = entryOf(seven);
  EXPECT_EQ(tickers(Model::shownRows(entry, Small)), (std::vector<std::string>{"A"}));
  EXPECT_EQ(tickers(Model::shownRows(entry, Medium)),
            (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(tickers(Model::shownRows(entry, Large)),
            (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  // Extra large has no layout of its own and falls back to medium, so it also takes 4 rows.
  EXPECT_EQ(Model::shownRows(entry, ExtraLarge).size(), 4u);  // draws medium
  EXPECT_EQ(Model::layout(ExtraLarge), Model::Layout::medium);
  EXPECT_EQ(Model::shownRows(entryOf({row("A", 1)}), Large).size(), 1u);
}

// The small widget links to the detail page of the first visible row. In the first case A has no
// price or signal, so B is chosen over C. The ticker goes into the link as written, without
// escaping. If the text is not a valid URL (a space) or there is no row, there is no link. Every
// other family links to the dashboard's watchlist tab, even with no rows.
TEST(WatchlistGlanceDecisions, WidgetURLPerFamily) {
  const std::string dashboard = "nimbaro://stock-universe-dashboard?tab=watchlist";
  struct Case {
    const char* name;
    std::vector<Row> rows;
    WidgetFamily family;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {"small: first visible row",
       {row("A", 0), row("B", 10), row("C", 0, "Buy")},
       Small,
       "nimbaro://stock-detail?ticker=B"},
      {"small: lower case kept", {row("brk.b", 1)}, Small, "nimbaro://stock-detail?ticker=brk.b"},
      {"small: not escaped", {row("A&B", 1)}, Small, "nimbaro://stock-detail?ticker=A&B"},
      {"small: no valid URL", {row("A B", 1)}, Small, std::nullopt},
      {"small: no row", {}, Small, std::nullopt},
      {"medium", {row("A", 1)}, Medium, dashboard},
      {"medium without rows", {}, Medium, dashboard},
      {"large without rows", {}, Large, dashboard},
      {"other family", {row("A", 1)}, ExtraLarge, dashboard},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Model::widgetURL(entryOf(c.rows), c.family), c.url) << c.name;
  }
}

// formatPercent writes two decimals with an explicit sign, and zero has no sign. toneColor turns
// bullish only above 0.001 and bearish only below -0.001; anything in between, and NaN, is
// neutral. For example, 0.0011 shows as "+0.00%" but is bullish, while 0.001 shows the same text
// and is neutral.
TEST(WatchlistGlanceDecisions, PercentTextAndTone) {
  struct Case {
    double value;
    const char* text;
    Color tone;
  };
  const Case cases[] = {
      {0.84, "+0.84%", Palette::bullish()},   {-0.55, "-0.55%", Palette::bearish()},
      {0, "0.00%", Palette::neutral()},       {0.001, "+0.00%", Palette::neutral()},
      {0.0011, "+0.00%", Palette::bullish()}, {-0.0011, "-0.00%", Palette::bearish()},
      {-0.001, "-0.00%", Palette::neutral()}, {12.345, "+12.35%", Palette::bullish()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Model::formatPercent(c.value), c.text) << c.value;
    EXPECT_EQ(Model::toneColor(c.value), c.tone) << c.value;
  }
  EXPECT_EQ(Model::toneColor(std::nan("")), Palette::neutral());
}

// priceText puts a dollar sign before two decimals with no grouping. showsPrice needs a number
// above zero.
TEST(WatchlistGlanceDecisions, PriceAndCurrencyTexts) {
  EXPECT_EQ(Model::priceText(187.32), "$187.32");
  EXPECT_EQ(Model::priceText(12345.678), "$12345.68");
  EXPECT_TRUE(Model::showsPrice(0.01));
  EXPECT_FALSE(Model::showsPrice(0));
  EXPECT_FALSE(Model::showsPrice(std::nan("")));

  // formatCurrency follows the locale's grouping. Below 10,000 it keeps two decimals; from 10,000
  // up it rounds to whole dollars, so 12345.67 becomes $12,346. A negative value puts the minus
  // before the symbol.
  const std::pair<double, const char*> cases[] = {
      {9999.99, "$9,999.99"}, {10000, "$10,000"}, {12345.67, "$12,346"},
      {1, "$1.00"},           {-3.5, "-$3.50"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(Model::formatCurrency(value, "en_US"), text) << value;
  }
}

// In the small header any present signal shows a badge, even an empty one. Medium cells and large
// rows need a non-empty signal, and an absent signal never shows. The company name follows the
// same rule for small and large layouts. The portfolio strip needs a total that is a number above
// zero.
TEST(WatchlistGlanceDecisions, BadgesCompanyNamesAndPortfolioStrip) {
  using Place = Model::BadgePlace;
  // " Buy" starts with a space, so the badge test does not trim the text before checking it.
  const std::optional<std::string> none, empty = "", buy = " Buy";
  EXPECT_TRUE(Model::showsBadge(empty, Place::smallHeader));
  EXPECT_FALSE(Model::showsBadge(empty, Place::mediumCell));
  EXPECT_FALSE(Model::showsBadge(empty, Place::largeRow));
  EXPECT_FALSE(Model::showsBadge(none, Place::smallHeader));
  for (Place p : {Place::smallHeader, Place::mediumCell, Place::largeRow}) {
    EXPECT_TRUE(Model::showsBadge(buy, p));
  }

  EXPECT_TRUE(Model::showsCompanyName(empty, Model::Layout::small));
  EXPECT_FALSE(Model::showsCompanyName(empty, Model::Layout::large));
  EXPECT_FALSE(Model::showsCompanyName(none, Model::Layout::small));

  auto portfolio = [](double total) {
    return std::optional<AppGroupContainer::PortfolioSnapshot>(
        AppGroupContainer::PortfolioSnapshot{total, 0, -3.2, 0, 0, 0, "x", Date()});
  };
  EXPECT_TRUE(Model::showsPortfolioStrip(portfolio(1)));
  EXPECT_FALSE(Model::showsPortfolioStrip(portfolio(0)));
  EXPECT_FALSE(Model::showsPortfolioStrip(portfolio(-5)));
  EXPECT_FALSE(Model::showsPortfolioStrip(portfolio(std::nan(""))));
  EXPECT_FALSE(Model::showsPortfolioStrip(std::nullopt));
}

// The text uses the largest whole unit in abbreviated form, so 3 hours and 5 seconds reads "3 hr.
// ago". Equal dates are phrased as the future, "in 0 sec.".
TEST(WatchlistGlanceDecisions, RelativeTimeIsAbbreviated) {
  EXPECT_EQ(Model::relativeTime(Date(1000), Date(1000 + 120), "en_US"), "2 min. ago");
  EXPECT_EQ(Model::relativeTime(Date(1000), Date(1000 + 3 * 3600 + 5), "en_US"), "3 hr. ago");
  EXPECT_EQ(Model::relativeTime(Date(1000), Date(1000), "en_US"), "in 0 sec.");
}

// scoreText truncates toward zero, so -3.7 gives -3 and -0.4 gives "0" with no minus. Values past
// the 64-bit integer range clamp to its ends, and NaN gives 0.
TEST(DailyBriefDecisions, ScoreIsTheIntegerPart) {
  const std::pair<double, const char*> cases[] = {
      {78.9, "78"},
      {-3.7, "-3"},
      {0.4, "0"},
      {78, "78"},
      {-0.4, "0"},
      {std::numeric_limits<double>::infinity(), "9223372036854775807"},
      {-1e300, "-9223372036854775808"},
      {std::nan(""), "0"},
  };
  for (const auto& [score, text] : cases) {
    EXPECT_EQ(DailyBriefViewModel::scoreText(score), text) << score;
  }
}

// The footer is formatted in the given time zone and then upper-cased. 06:12 UTC in December is
// 01:12 in New York, which is five hours behind.
TEST(DailyBriefDecisions, FooterIsInCapitals) {
  const Date generated = *Date::fromISO8601("2024-12-14T06:12:00Z");
  EXPECT_EQ(DailyBriefViewModel::footerText(generated, "en_US", "UTC"),
            "DAILY BRIEF · DEC 14, 6:12 AM");
  EXPECT_EQ(DailyBriefViewModel::footerText(generated, "en_US", "America/New_York"),
            "DAILY BRIEF · DEC 14, 1:12 AM");
}

// Large gets a bigger font, more summary lines and a read-more link. The brief links to its
// ticker's detail page as written; an invalid URL gives no link, and a missing brief gives the
// dashboard with no tab. The company name shows only when it is present and non-empty.
TEST(DailyBriefDecisions, FamiliesAndLinks) {
  EXPECT_EQ(DailyBriefViewModel::summaryFontSize(Medium), 11);
  EXPECT_EQ(DailyBriefViewModel::summaryMaxLines(Medium), 5);
  EXPECT_FALSE(DailyBriefViewModel::showsReadMore(Medium));
  EXPECT_EQ(DailyBriefViewModel::summaryFontSize(Large), 12);
  EXPECT_EQ(DailyBriefViewModel::summaryMaxLines(Large), 8);
  EXPECT_TRUE(DailyBriefViewModel::showsReadMore(Large));

  // A missing ticker stands for an entry with no brief at all. The default company "C" lets the
  // company name checks vary only that one member.
  auto entry = [](std::optional<std::string> ticker, std::optional<std::string> company = "C") {
    if (!ticker) return DailyBriefEntry(Date(), std::nullopt);
    return DailyBriefEntry(Date(), DailyBrief{*ticker, company, "s", "Buy", 1, Date()});
  };
  EXPECT_EQ(DailyBriefViewModel::widgetURL(entry("brk.b")), "nimbaro://stock-detail?ticker=brk.b");
  EXPECT_EQ(DailyBriefViewModel::widgetURL(entry("a b")), std::nullopt);
  EXPECT_EQ(DailyBriefViewModel::widgetURL(entry(std::nullopt)),
            "nimbaro://stock-universe-dashboard");
  EXPECT_TRUE(DailyBriefViewModel::showsCompanyName(*entry("A").brief));
  EXPECT_FALSE(DailyBriefViewModel::showsCompanyName(*entry("A", "").brief));
  EXPECT_FALSE(DailyBriefViewModel::showsCompanyName(*entry("A", std::nullopt).brief));
}

// The order is fixed: the watchlist glance first, then the daily brief. The brief has no small
// family, and both widgets use the palette's background.
TEST(WidgetBundleContents, ListsTheWatchlistGlanceThenTheDailyBrief) {
  const auto widgets = NimbaroWidgetsBundle().widgets();
  ASSERT_EQ(widgets.size(), 2u);
  EXPECT_EQ(widgets[0]->kind(), "WatchlistGlance");
  EXPECT_EQ(widgets[0]->displayName(), "Watchlist Glance");
  EXPECT_EQ(widgets[0]->description(), "Live prices and signals for your top watchlist tickers.");
  EXPECT_EQ(widgets[0]->supportedFamilies(), (std::vector<WidgetFamily>{Small, Medium, Large}));
  EXPECT_EQ(widgets[1]->kind(), "DailyBrief");
  EXPECT_EQ(widgets[1]->displayName(), "Daily Brief");
  EXPECT_EQ(widgets[1]->description(),
            "A 50-word AI take on your watchlist's headline ticker, refreshed every morning.");
  EXPECT_EQ(widgets[1]->supportedFamilies(), (std::vector<WidgetFamily>{Medium, Large}));
  for (const auto& w : widgets) EXPECT_EQ(w->containerBackground(), Palette::background());
}

}  // namespace
}  // namespace nb
