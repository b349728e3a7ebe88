/*
 * Checks three static helpers of WorkspaceController against tables of inputs and expected
 * outputs. Title-cleaning rows go one at a time through a parameterised fixture that compares the
 * optional result with the expected optional, so an expected nullopt means the title is rejected
 * outright. URL rows are first parsed with URL::parse, and the row stops if parsing fails; the
 * derived tab title or the reopen verdict is then compared. The rows share no state beyond two
 * constant strings used to build long and multi-byte inputs.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Nimbaro/web/WorkspaceController.hpp"

namespace nb {
namespace {

// The name becomes the generated test name, so each row's name must be unique and hold only
// letters, digits and underscores.
struct CleanCase {
  const char* name;
  // A nullopt raw exercises the absent-input path; a nullopt cleaned means the helper must return
  // no title at all.
  std::optional<std::string> raw;
  std::optional<std::string> cleaned;
};

class CleanPageTitleTest : public testing::TestWithParam<CleanCase> {};

TEST_P(CleanPageTitleTest, Cleans) {
  const CleanCase& c = GetParam();
  // Comparing optionals checks presence as well as content, so returning an empty string where
  // nullopt is expected fails.
  EXPECT_EQ(WorkspaceController::cleanPageTitle(c.raw), c.cleaned);
}

// Sixty one-byte characters, ten over the limit, so the expected fifty shows the cut.
const std::string k60 = std::string(60, 'x');
// "é" written as e + combining acute: one user-perceived character, three bytes.
const std::string kCombined = "e\xCC\x81";
// With kCombined, 55 copies are 165 bytes but 55 characters. The expected 50 copies (150 bytes)
// show the cut falls on character boundaries and keeps each combining mark with its letter.
std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// "A | B – C" gives "A | B", so the en dash is tried before the bar. " | Site" trims to an empty
// head, so the whole trimmed text "| Site" is kept instead. Forty-nine a's plus "  b" cut at fifty
// leaves a trailing blank that stays. Bytes below space and DEL are removed, but the printable
// bytes between them survive, giving "Ac[31mme". "\r\n" inside becomes two spaces.
INSTANTIATE_TEST_SUITE_P(
    Titles, CleanPageTitleTest,
    testing::Values(
        CleanCase{"Absent", std::nullopt, std::nullopt}, CleanCase{"Empty", "", std::nullopt},
        CleanCase{"Blanks", "   ", std::nullopt},
        CleanCase{"WhitespaceAndLineBreaks", " \n\t ", std::nullopt},
        CleanCase{"EmDashFirst", "Acme — Quotes | Site", "Acme"},
        CleanCase{"LeadingEmDashLeavesBarToDecide", "— Quotes | Site", "— Quotes"},
        CleanCase{"EnDash", "Watchlist – Nimbaro", "Watchlist"},
        CleanCase{"Bar", "Screener | Nimbaro", "Screener"},
        CleanCase{"MiddleDot", "News · Nimbaro", "News"},
        CleanCase{"EnDashBeforeBarInOrderOfSeparators", "A | B – C", "A | B"},
        CleanCase{"EmptyHeadPassesOn", " | Site", "| Site"},
        CleanCase{"SeparatorWithoutBlanksIsNoSeparator", "Acme—Quotes", "Acme—Quotes"},
        CleanCase{"HeadIsTrimmed", "  Acme   — Quotes", "Acme"},
        CleanCase{"LineBreaksTrimmed", "\nAcme\n", "Acme"},
        CleanCase{"NoSeparator", "Nimbaro", "Nimbaro"},
        CleanCase{"CutToFifty", k60, std::string(50, 'x')},
        CleanCase{"CutCountsCharactersNotBytes", repeated(kCombined, 55), repeated(kCombined, 50)},
        CleanCase{"CutIsNotTrimmed", std::string(49, 'a') + "  b", std::string(49, 'a') + " "},
        // Control characters never reach a window title, a tab or the saved workspaces.
        CleanCase{"ControlCharactersDropped",
                  "A\x01\x07"
                  "c\x1B[31mme\x7F",
                  "Ac[31mme"},
        CleanCase{"C1ControlsDropped",
                  "Ac\xC2\x85\xC2\x9B"
                  "me",
                  "Acme"},
        CleanCase{"InnerLineBreakIsASpace", "Acme\r\nQuotes", "Acme  Quotes"},
        CleanCase{"OnlyControlCharacters", "\x01\x1B", std::nullopt}),
    [](const testing::TestParamInfo<CleanCase>& info) { return std::string(info.param.name); });

// url must parse or the row stops at the assertion. title is the exact UTF-8 expected, including
// U+FFFD where an escape decodes to invalid UTF-8.
struct AutoTitleCase {
  const char* name;
  const char* url;
  const char* title;
};

class AutoTitleTest : public testing::TestWithParam<AutoTitleCase> {};

TEST_P(AutoTitleTest, TitlesFromTheURL) {
  const AutoTitleCase& c = GetParam();
  // ASSERT rather than EXPECT, because dereferencing an empty optional below would be undefined; a
  // parse failure ends the row and reports the address.
  std::optional<URL> url = URL::parse(c.url);
  ASSERT_TRUE(url.has_value()) << c.url;
  EXPECT_EQ(WorkspaceController::autoTitle(*url), c.title);
}

// These rows run in a plain loop rather than a parameterised suite, so each check streams the URL
// to show which row failed.
struct ReopenCase {
  const char* url;
  bool reopens;
};

TEST(CanReopenTest, OnlyAddressesATabCanLoadAgainAreKept) {
  // Only the http and https rows expect true here, and the uppercase HTTPS row shows the scheme is
  // matched regardless of case. Custom, blob, data, about and file addresses all expect false.
  const ReopenCase cases[] = {
      {"https://nimbaro.app/news", true},
      {"http://127.0.0.1:8080/stock-universe-dashboard", true},
      {"HTTPS://nimbaro.app/", true},
      {"nimbaro://stock-detail?ticker=NVDA", false},
      {"foo://bar", false},
      {"blob:https://nimbaro.app/7d2c6a4e-1111-2222-3333-444455556666", false},
      {"data:text/html,hi", false},
      {"about:blank", false},
      {"file:///etc/passwd", false},
  };
  for (const ReopenCase& c : cases) {
    std::optional<URL> url = URL::parse(c.url);
    ASSERT_TRUE(url.has_value()) << c.url;
    EXPECT_EQ(WorkspaceController::canReopen(*url), c.reopens) << c.url;
  }
}

// The whole path is matched case-sensitively against a fixed table, so "/Screener" misses and
// falls back to "Screener". Detail pages read the first "ticker" parameter, matched exactly, and
// upper-case it (nvda gives NVDA). Otherwise the last path component has its hyphens turned into
// blanks and each word capitalised, so "a--b" gives "A  B". Malformed escapes such as %FF or a
// lone %C3 become U+FFFD rather than raw bytes.
INSTANTIATE_TEST_SUITE_P(
    URLs, AutoTitleTest,
    testing::Values(
        AutoTitleCase{"StockPage", "https://nimbaro.app/stock/AAPL", "AAPL"},
        AutoTitleCase{"StockPageCaseKept", "https://nimbaro.app/stock/brk.b", "brk.b"},
        AutoTitleCase{"EtfPageLastPiece", "https://nimbaro.app/etf/SPY/holdings/", "holdings"},
        AutoTitleCase{"StockPageDecoded", "https://nimbaro.app/stock/BRK%20B", "BRK B"},
        AutoTitleCase{"EscapedControlsDropped", "https://nimbaro.app/stock/NV%07D%1BA", "NVDA"},
        AutoTitleCase{"StockWithoutSlashIsAWord", "https://nimbaro.app/stock", "Stock"},
        AutoTitleCase{"DetailTicker", "https://nimbaro.app/stock-detail?ticker=nvda", "NVDA"},
        AutoTitleCase{"EtfDetailTicker", "https://nimbaro.app/x/etf-detail?a=1&ticker=qqq", "QQQ"},
        AutoTitleCase{"DetailFirstTickerCounts",
                      "https://nimbaro.app/stock-detail?ticker=&ticker=msft", "Stock Detail"},
        AutoTitleCase{"DetailEmptyTicker",
                      "https://nimbaro.app/stock-detail?ticker=", "Stock Detail"},
        AutoTitleCase{"DetailNoQuery", "https://nimbaro.app/stock-detail", "Stock Detail"},
        AutoTitleCase{"DetailTickerNameIsExact", "https://nimbaro.app/stock-detail?Ticker=aapl",
                      "Stock Detail"},
        AutoTitleCase{"DetailTickerDecoded", "https://nimbaro.app/stock-detail?ticker=brk%2Eb",
                      "BRK.B"},
        AutoTitleCase{"Root", "https://nimbaro.app/", "Dashboard"},
        AutoTitleCase{"NoPath", "https://nimbaro.app", "Tab"},
        AutoTitleCase{"Dashboard", "https://nimbaro.app/stock-universe-dashboard?tab=market",
                      "Dashboard"},
        AutoTitleCase{"DashboardTrailingSlash", "https://nimbaro.app/pro-charts/", "Pro Charts"},
        AutoTitleCase{"Intelligence", "https://nimbaro.app/intelligence#top", "NB Intelligence"},
        AutoTitleCase{"News", "https://nimbaro.app/news", "News"},
        AutoTitleCase{"Briefings", "https://nimbaro.app/briefings", "Briefings"},
        AutoTitleCase{"Screener", "https://nimbaro.app/screener", "Pro Screener"},
        AutoTitleCase{"DayTrade", "https://nimbaro.app/daytradesignals", "Day Trade"},
        AutoTitleCase{"SwingTrade", "https://nimbaro.app/swingtradesignals", "Swing Trade"},
        AutoTitleCase{"LongTerm", "https://nimbaro.app/longterm-signals", "Long Term"},
        AutoTitleCase{"Profile", "https://nimbaro.app/profile", "Profile"},
        AutoTitleCase{"Pricing", "https://nimbaro.app/pricing", "Pricing"},
        AutoTitleCase{"Install", "https://nimbaro.app/install", "Install"},
        AutoTitleCase{"TableMatchIsCaseSensitive", "https://nimbaro.app/Screener", "Screener"},
        AutoTitleCase{"TableMatchIsWholePath", "https://nimbaro.app/news/today", "Today"},
        AutoTitleCase{"HyphensBecomeCapitalisedWords", "https://nimbaro.app/market-news-DAILY",
                      "Market News Daily"},
        AutoTitleCase{"LastComponent", "https://nimbaro.app/research/sector-rotation?x=1",
                      "Sector Rotation"},
        AutoTitleCase{"DoubleHyphenKeepsBothBlanks", "https://nimbaro.app/a--b", "A  B"},
        // Escapes that decode to no UTF-8 would make a title the workspaces cannot save.
        AutoTitleCase{"EscapeOfNoUTF8", "https://nimbaro.app/market-%FF-news",
                      "Market \uFFFD News"},
        AutoTitleCase{"CutSequence", "https://nimbaro.app/stock/NV%C3", "NV\uFFFD"},
        AutoTitleCase{"TickerOfNoUTF8", "https://nimbaro.app/stock-detail?ticker=%C3%28",
                      "\uFFFD("},
        AutoTitleCase{"WellFormedEscapesKept", "https://nimbaro.app/stock/%C3%A9", "\u00E9"},
        AutoTitleCase{"NonAsciiCapitalised", "https://nimbaro.app/%C3%A9tudes-%C3%A9t%C3%A9",
                      "\xC3\x89tudes \xC3\x89t\xC3\xA9"}),
    [](const testing::TestParamInfo<AutoTitleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nb
