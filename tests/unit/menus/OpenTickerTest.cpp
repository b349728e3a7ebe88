// Open Ticker by Symbol: what the dialog's text becomes, which symbols are accepted, where an
// accepted one goes and how a rejected one is logged.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "MenusFixture.hpp"
#include "platform/log/Logger.hpp"

namespace nb::test {
namespace {

// One row of the parameterized table: the raw text the prompt is answered with, the symbol
// normalizedSymbol must turn it into, and whether isAcceptedSymbol must accept that symbol.
struct SymbolCase {
  const char* name;
  const char* typed;
  const char* symbol;  // after trimming and upper-casing
  bool accepted;
};

// gtest calls PrintTo to show a parameter in failure output, so a failing row is reported by its
// name rather than by raw text such as line breaks or an emoji.
void PrintTo(const SymbolCase& c, std::ostream* os) {
  *os << c.name;
}

class OpenTickerTest : public MenusTest, public testing::WithParamInterface<SymbolCase> {};

// Checks the two static helpers first, then runs the whole command: the fixture's askForSymbol
// only records the callback, so the test answers it with the typed text itself.
TEST_P(OpenTickerTest, OpensAnAcceptedSymbolAndLogsARejectedOne) {
  const SymbolCase& c = GetParam();
  EXPECT_EQ(NBKeyboardCommands::normalizedSymbol(c.typed), c.symbol);
  EXPECT_EQ(NBKeyboardCommands::isAcceptedSymbol(c.symbol), c.accepted);

  // The view is attached before the answer so an accepted symbol loads straight into it instead of
  // waiting as a pending deep link.
  auto view = attachView();
  // Capture starts before the command so a record made while handling the answer is seen.
  LogCapture log;
  commands.openTickerBySymbol();
  ASSERT_EQ(prompts.size(), 1u);
  prompts[0](std::string(c.typed));

  // The rejection message carries the normalized symbol, e.g. typed "AA PL" is expected as "Cmd+L
  // rejected invalid symbol: AA PL".
  const std::string line = "Cmd+L rejected invalid symbol: " + std::string(c.symbol);
  if (c.accepted) {
    ASSERT_EQ(view->loads.size(), 1u);
    EXPECT_EQ(view->loads[0].url,
              url("https://nimbaro.test/stock-detail?ticker=" + std::string(c.symbol)));
    EXPECT_TRUE(log.records().empty());
  } else {
    EXPECT_TRUE(view->loads.empty());
    const auto records = log.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, line);
    EXPECT_EQ(records[0].level, LogLevel::Error);
    EXPECT_EQ(records[0].category, "app");
  }
}

// The rows mark the edges: twelve characters pass and thirteen fail, full stop and hyphen are the
// accepted punctuation, and whitespace is trimmed only at the ends. Each name must be a valid
// test-name suffix, since the generator uses it as one.
INSTANTIATE_TEST_SUITE_P(
    Symbols, OpenTickerTest,
    testing::Values(SymbolCase{"Empty", "", "", false}, SymbolCase{"SpacesOnly", "   ", "", false},
                    SymbolCase{"TrimmedAndUpperCased", " aapl ", "AAPL", true},
                    SymbolCase{"LineBreaksAtTheEnds", "\n\tnvda\r\n", "NVDA", true},
                    SymbolCase{"FullStop", "brk.b", "BRK.B", true},
                    SymbolCase{"Hyphen", "bf-b", "BF-B", true},
                    SymbolCase{"TwelveCharacters", "abcdefghijkl", "ABCDEFGHIJKL", true},
                    SymbolCase{"ThirteenCharacters", "abcdefghijklm", "ABCDEFGHIJKLM", false},
                    SymbolCase{"SpaceInside", "AA PL", "AA PL", false},
                    SymbolCase{"DollarSign", "AAPL$", "AAPL$", false},
                    SymbolCase{"LetterWithDiaeresis", "äppl", "ÄPPL", false},
                    SymbolCase{"Emoji", "📈", "📈", false},
                    // The full upper-case mapping turns one letter into two Latin ones.
                    SymbolCase{"SharpS", "ß", "SS", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A nullopt answer stands for cancelling the prompt.
TEST_F(MenusTest, CancelOpensNothingAndLogsNothing) {
  auto view = attachView();
  LogCapture log;
  commands.openTickerBySymbol();
  ASSERT_EQ(prompts.size(), 1u);
  prompts[0](std::nullopt);
  EXPECT_TRUE(view->loads.empty());
  EXPECT_TRUE(log.records().empty());
}

// With no view attached, the accepted URL is kept as the web state's pending deep link, and
// attaching a view later loads it exactly once.
TEST_F(MenusTest, WithoutAViewTheTickerPageWaitsForOne) {
  commands.openTickerBySymbol();
  ASSERT_EQ(prompts.size(), 1u);
  prompts[0](std::string("msft"));
  EXPECT_EQ(webState.pendingDeepLink(), url("https://nimbaro.test/stock-detail?ticker=MSFT"));

  auto view = attachView();
  ASSERT_EQ(view->loads.size(), 1u);
  EXPECT_EQ(view->loads[0].url, url("https://nimbaro.test/stock-detail?ticker=MSFT"));
}

// The allowed set is exactly 38 characters and passes its own check. Lower case, space,
// underscore, slash and non-ASCII input all count as disallowed, including a capital followed by a
// combining mark.
TEST(SymbolCharactersTest, OnlyTheThirtyEightCharactersAreAllowed) {
  EXPECT_EQ(NBKeyboardCommands::symbolCharacters.size(), 38u);
  EXPECT_FALSE(NBKeyboardCommands::hasDisallowedCharacter(""));
  EXPECT_FALSE(NBKeyboardCommands::hasDisallowedCharacter(NBKeyboardCommands::symbolCharacters));
  for (const char* s : {"a", " ", "_", "/", "É", "\xff", "A\u0301"}) {
    EXPECT_TRUE(NBKeyboardCommands::hasDisallowedCharacter(s)) << s;
  }
}

}  // namespace
}  // namespace nb::test
