// The glance's texts, colours, rows and links, without a display.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Nimbaro/menubar/MenuBarController.hpp"
#include "Nimbaro/menubar/MenuBarViewModel.hpp"
#include "Nimbaro/shared/Palette.hpp"
#include "support/ScopedICULocale.hpp"

namespace nb {
namespace {

using VM = MenuBarViewModel;

// Checks MenuBarViewModel's formatting helpers and MenuBarController's label and appearance. They
// are called statically on hand-built snapshots and rows, with no display. Results are compared
// with exact strings, optionals and Palette colours. Together the cases pin down each threshold:
// whole dollars from ten thousand up, the ±0.001 tone band, five shown rows, and dropping
// non-finite or oversized scores. The locale test runs the same inputs under several ICU locales.
// The expected text is the same in every one.
TEST(MenuBarViewModelTest, FormatsCurrencyWithFractionsOnlyBelowTenThousand) {
  struct Case {
    double value;
    const char* text;
  };
  // The ten-thousand threshold is on the signed value. So -25000 still gets fractions
  // ("-$25,000.00"), while 184230.55 rounds to "$184,231".
  const Case cases[] = {
      {9999.99, "$9,999.99"}, {10000, "$10,000"},      {12345, "$12,345"},      {12.5, "$12.50"},
      {0, "$0.00"},           {-25000, "-$25,000.00"}, {184230.55, "$184,231"},
  };
  for (const Case& c : cases) EXPECT_EQ(VM::formatCurrency(c.value), c.text) << c.value;
  // NaN counts as below ten thousand: two fraction digits, whatever the locale writes for it.
  EXPECT_FALSE(VM::formatCurrency(std::nan("")).empty());
}

TEST(MenuBarViewModelTest, FormatsPercentAndPicksTones) {
  EXPECT_EQ(VM::formatPercent(1.234), "+1.23%");
  EXPECT_EQ(VM::formatPercent(0), "0.00%");
  EXPECT_EQ(VM::formatPercent(-0.5), "-0.50%");
  struct Case {
    double v;
    Color tone;
  };
  // A tone needs a magnitude above 0.001. 0.001 and -0.001 stay neutral, 0.0011 turns bullish and
  // -0.0011 bearish. NaN is neutral.
  const Case cases[] = {{0.001, Palette::neutral()},
                        {-0.001, Palette::neutral()},
                        {0.0011, Palette::bullish()},
                        {-0.0011, Palette::bearish()},
                        {std::nan(""), Palette::neutral()}};
  for (const Case& c : cases) EXPECT_EQ(VM::toneColor(c.v), c.tone) << c.v;
  // pnlColor has no neutral band. Zero counts as bullish, and NaN counts as bearish, unlike
  // toneColor.
  EXPECT_EQ(VM::pnlColor(0), Palette::bullish());
  EXPECT_EQ(VM::pnlColor(-0.01), Palette::bearish());
  EXPECT_EQ(VM::pnlColor(std::nan("")), Palette::bearish());
}

TEST(MenuBarViewModelTest, TheCardShowsTheSnapshot) {
  // An empty snapshot shows "—" as its source and no holdings line. Its total is in the secondary
  // text colour, not the primary one.
  const VM::Card empty = VM::card(PortfolioSnapshot::empty());
  EXPECT_EQ(empty, (VM::Card{"—", std::nullopt, "$0.00", Palette::textSecondary(), "0.00%",
                             Palette::neutral(), "$0.00", Palette::bullish()}));

  PortfolioSnapshot s;
  // An empty source label is shown as "Portfolio". The same snapshot is checked for three holding
  // counts.
  s.sourceLabel = "";
  s.totalValue = 184230.55;
  s.totalPnl = -120.5;
  s.totalReturn = 12.84;
  // Zero holdings gives no holdings text at all. One holding still reads "1 holdings", with no
  // singular form.
  for (auto [count, text] : {std::pair<std::int64_t, std::optional<std::string>>{0, std::nullopt},
                             {1, "1 holdings"},
                             {12, "12 holdings"}}) {
    s.holdingCount = count;
    const VM::Card c = VM::card(s);
    EXPECT_EQ(c.holdings, text);
    EXPECT_EQ(c.source, "Portfolio");
    EXPECT_EQ(c.total, "$184,231");
    EXPECT_EQ(c.totalColor, Palette::textPrimary());
    EXPECT_EQ(c.returnText, "+12.84%");
    EXPECT_EQ(c.returnColor, Palette::bullish());
    EXPECT_EQ(c.pnl, "-$120.50");
    EXPECT_EQ(c.pnlColor, Palette::bearish());
  }
}

TEST(MenuBarViewModelTest, ListsShowFiveRowsWithDividersUpToTheLastTicker) {
  std::vector<SignalRow> seven;
  for (const char* t : {"A", "B", "C", "D", "E", "F", "G"}) {
    // Every row has score 72.9, which is written as "72": truncated, not rounded.
    seven.push_back(SignalRow{t, std::string(t) + " Inc.", 1, 1, "Buy", 72.9});
  }
  auto rows = VM::signalRows(seven);
  ASSERT_EQ(rows.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(rows[i].dividerBelow) << i;
  EXPECT_FALSE(rows[4].dividerBelow);
  EXPECT_EQ(rows[0].detail, "A Inc.");
  EXPECT_EQ(rows[0].trailing, "72");

  // A shown row with the last shown row's ticker has no divider either.
  std::vector<SignalRow> repeated{
      {"X", {}, 0, 0, "Sell", -3.7}, {"Y", "", 0, 0, "Hold", 0.4}, {"X", {}, 0, 0, "Sell", 0}};
  // Rows 0 and 2 are both "X", so row 0 carries the last shown ticker and gets no divider, while
  // "Y" does.
  rows = VM::signalRows(repeated);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_FALSE(rows[0].dividerBelow);
  EXPECT_TRUE(rows[1].dividerBelow);
  // -3.7 becomes "-3" and 0.4 becomes "0". Scores are truncated toward zero.
  EXPECT_EQ(rows[0].trailing, "-3");
  EXPECT_EQ(rows[1].trailing, "0");
  EXPECT_EQ(rows[1].detail, std::nullopt);  // an empty company name is left out
  EXPECT_EQ(rows[0].badgeColor, Palette::bearish());
  EXPECT_TRUE(VM::signalRows({}).empty());
}

TEST(MenuBarViewModelTest, WatchlistRowsShowOnlyWhatIsKnown) {
  const std::vector<WatchlistRow> rows{
      {"AAPL", {}, 0, 0, std::nullopt, std::nullopt},
      {"MSFT", {}, 415.1, -0.42, std::string("  "), 5},
      {"NVDA", {}, 12000, 3.87, std::string("Strong Buy"), 9},
  };
  const auto shown = VM::watchlistRows(rows);
  // A zero price and a zero change are treated as unknown. AAPL shows only its ticker and a
  // divider below, with no detail, badge or trailing text.
  EXPECT_EQ(shown[0], (VM::Row{"AAPL", std::nullopt, std::nullopt, {}, std::nullopt, {}, true}));
  // 415.10 is below ten thousand and keeps its cents. 12000 is written in whole dollars.
  EXPECT_EQ(shown[1].detail, "$415.10");
  EXPECT_EQ(shown[1].badge, "  ");  // still a badge, in the neutral colour
  EXPECT_EQ(shown[1].badgeColor, Palette::neutral());
  EXPECT_EQ(shown[1].trailing, "-0.42%");
  EXPECT_EQ(shown[1].trailingColor, Palette::bearish());
  EXPECT_EQ(shown[2].detail, "$12,000");
  // "Strong Buy" is coloured bullish. The blank badge above falls back to neutral. The last row
  // has no divider.
  EXPECT_EQ(shown[2].badgeColor, Palette::bullish());
  EXPECT_FALSE(shown[2].dividerBelow);
}

TEST(MenuBarViewModelTest, ScoresOutsideWholeNumbersAreLeftOut) {
  // Scores are truncated toward zero. NaN, infinity and 1e19, which is beyond a signed 64-bit
  // integer, give no text.
  EXPECT_EQ(VM::scoreText(72.9), "72");
  EXPECT_EQ(VM::scoreText(-3.7), "-3");
  EXPECT_EQ(VM::scoreText(1e6), "1000000");
  EXPECT_EQ(VM::scoreText(std::nan("")), std::nullopt);
  EXPECT_EQ(VM::scoreText(std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(VM::scoreText(1e19), std::nullopt);
}

TEST(MenuBarViewModelTest, StatusLinePrefersTheError) {
  const Date now(1'000'000);
  using K = VM::StatusLine::Kind;
  // An error wins even when a recent update exists. With neither, the line is the default
  // StatusLine. An update 300 seconds before now reads "5 min. ago".
  EXPECT_EQ(VM::statusLine("HTTP 503", now, now), (VM::StatusLine{K::error, "HTTP 503"}));
  EXPECT_EQ(VM::statusLine(std::nullopt, std::nullopt, now), (VM::StatusLine{}));
  const auto sync = VM::statusLine(std::nullopt, now.addingTimeInterval(-300), now);
  EXPECT_EQ(sync.kind, K::lastUpdate);
  EXPECT_EQ(sync.text, "Last update 5 min. ago");
}

// One card, one way of writing numbers: dollars, percentages and the last-update time look
// the same whatever the user's locale, so "0,00 $" never stands beside "0.00%".
TEST(MenuBarViewModelTest, WritesEveryNumberTheSameWayInEveryLocale) {
  PortfolioSnapshot s;
  s.totalValue = 12345.5;
  s.totalPnl = -120.5;
  s.totalReturn = 1.3249;
  s.holdingCount = 3;
  WatchlistRow w;
  w.ticker = "AAPL";
  w.price = 182.5;
  w.changePct = -0.5;
  const Date now(1'000'000);
  // ScopedICULocale sets each locale only for one iteration. Every expected string is the same in
  // all of them. For example, 12345.5 is at or above ten thousand and always reads "$12,346", and
  // 1.3249 reads "+1.32%".
  for (const char* locale : {"de_DE", "tr_TR", "ja_JP", "ar_EG", "fr_CH", "en_US"}) {
    const test::ScopedICULocale scoped(locale);
    const VM::Card c = VM::card(s);
    EXPECT_EQ(c.total, "$12,346") << locale;
    EXPECT_EQ(c.pnl, "-$120.50") << locale;
    EXPECT_EQ(c.returnText, "+1.32%") << locale;
    EXPECT_EQ(c.holdings, "3 holdings") << locale;
    EXPECT_EQ(VM::card(PortfolioSnapshot::empty()).total, "$0.00") << locale;
    const auto rows = VM::watchlistRows({w});
    ASSERT_EQ(rows.size(), 1u) << locale;
    EXPECT_EQ(rows[0].detail, "$182.50") << locale;
    EXPECT_EQ(rows[0].trailing, "-0.50%") << locale;
    EXPECT_EQ(VM::statusLine(std::nullopt, now.addingTimeInterval(-300), now).text,
              "Last update 5 min. ago")
        << locale;
  }
}

TEST(MenuBarViewModelTest, AssistantHelpAndLinks) {
  // The help text names the shortcut only when the assistant is enabled.
  EXPECT_EQ(VM::assistantHelp(true), "Open Ask NB launcher (Shift+Ctrl+Space)");
  EXPECT_EQ(VM::assistantHelp(false), "Open Ask NB launcher (disabled in Settings)");
  ASSERT_TRUE(VM::stockDetailLink("brk.b"));
  // The ticker is upper-cased into the link's query. A ticker with a space gives no link.
  EXPECT_EQ(VM::stockDetailLink("brk.b")->absoluteString(), "nimbaro://stock-detail?ticker=BRK.B");
  EXPECT_EQ(VM::stockDetailLink("ab c"), std::nullopt);  // no valid link: the row does nothing
}

TEST(MenuBarLabelTest, TriangleTextAndColourFollowTheReturn) {
  struct Case {
    double value, ret;
    bool chart, down;
    const char* text;
    Color color;
  };
  // With a positive value, the label is the signed return to one decimal. The down flag is set
  // only for a negative return, so -0.04 gives "-0.0%" with the flag. The colour turns only above
  // 0.001 in magnitude: 0.0005 and -0.0005 stay neutral, 0.002 turns bullish. A value of zero or
  // below gives the chart icon, empty text and the accent colour, whatever the return.
  const Case cases[] = {
      {12500, 3.456, false, false, "+3.5%", Palette::bullish()},
      {12500, -0.04, false, true, "-0.0%", Palette::bearish()},
      {12500, 0, false, false, "+0.0%", Palette::neutral()},
      {12500, 0.0005, false, false, "+0.0%", Palette::neutral()},
      {12500, 0.002, false, false, "+0.0%", Palette::bullish()},
      {12500, -0.0005, false, true, "-0.0%", Palette::neutral()},
      {0, 12, true, false, "", Palette::accent()},
      {-5, -12, true, false, "", Palette::accent()},
  };
  for (const Case& c : cases) {
    PortfolioSnapshot s;
    s.totalValue = c.value;
    s.totalReturn = c.ret;
    const MenuBarController::Label l = MenuBarController::menuBarLabel(s);
    EXPECT_EQ(l, (MenuBarController::Label{c.chart, c.down, c.text, c.color}))
        << c.value << " " << c.ret;
  }
  PortfolioSnapshot s;
  s.totalValue = 1;
  s.totalReturn = -2.25;
  const StatusItem::Appearance a =
      MenuBarController::appearance(MenuBarController::menuBarLabel(s));
  // A down label puts "▼" before the text, and the same string is used for label, title and
  // tooltip. -2.25 is written as "-2.2%".
  EXPECT_EQ(a.label, "▼ -2.2%");
  EXPECT_EQ(a.title, "▼ -2.2%");
  EXPECT_EQ(a.toolTip, "▼ -2.2%");
  const StatusItem::Appearance none =
      MenuBarController::appearance(MenuBarController::menuBarLabel(PortfolioSnapshot::empty()));
  // An empty snapshot leaves the label text empty, but the title falls back to "Nimbaro".
  EXPECT_EQ(none.label, "");
  EXPECT_EQ(none.title, "Nimbaro");
}

}  // namespace
}  // namespace nb
