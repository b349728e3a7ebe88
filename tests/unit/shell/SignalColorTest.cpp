/*
 * Checks how signalColor turns a free-text signal label into a palette colour, and that the
 * Palette colours have fixed components. A parameterised suite passes each case's label through
 * signalColor and compares the result with the colour that colorOf picks for the expected tone. A
 * second test walks a table of Palette accessors, checks each colour's 0–255 components and alpha,
 * and checks that repeated calls return the same object.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Nimbaro/shared/Palette.hpp"
#include "Nimbaro/shared/SignalColor.hpp"

namespace nb {
namespace {

enum class Tone { bullish, bearish, neutral };

// Neutral breaks out of the switch, so the single return after it is also the fallback for any
// value outside the three enumerators.
const Color& colorOf(Tone t) {
  switch (t) {
    case Tone::bullish:
      return Palette::bullish();
    case Tone::bearish:
      return Palette::bearish();
    case Tone::neutral:
      break;
  }
  return Palette::neutral();
}

struct SignalCase {
  const char* name;
  std::optional<std::string> label;
  Tone tone;
};

class SignalColorTest : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalColorTest, GivesTheToneOfTheLabel) {
  const SignalCase& c = GetParam();
  std::optional<std::string_view> label;
  // An absent label stays nullopt. Otherwise the view points into the case's string, which
  // outlives this test body.
  if (c.label) label = *c.label;
  EXPECT_EQ(signalColor(label), colorOf(c.tone));
}

// The cases fix the matching rule. Leading and trailing spaces, tabs and no-break spaces are
// trimmed, and case is ignored. A label matches when it is exactly "buy" or "sell", or when it
// contains "strong buy" or "strong sell". "Buying", "Sell-off", "StrongBuy" and empty text stay
// neutral. When both phrases appear, buy wins in either order. The last lambda names each instance
// after its case.
INSTANTIATE_TEST_SUITE_P(
    Labels, SignalColorTest,
    testing::Values(
        SignalCase{"StrongBuy", "Strong Buy", Tone::bullish},
        SignalCase{"ShoutedWithSpacesAndTab", "  STRONG BUY\t", Tone::bullish},
        SignalCase{"Buy", "Buy", Tone::bullish}, SignalCase{"LowerBuy", "buy", Tone::bullish},
        SignalCase{"StrongBuyInsideText", "upgrade: strong buy now", Tone::bullish},
        SignalCase{"StrongSell", "Strong Sell", Tone::bearish},
        SignalCase{"Sell", "SELL", Tone::bearish},
        SignalCase{"StrongSellWithNote", "strong sell (downgrade)", Tone::bearish},
        SignalCase{"Buying", "Buying", Tone::neutral}, SignalCase{"Hold", "Hold", Tone::neutral},
        SignalCase{"Neutral", "Neutral", Tone::neutral},
        SignalCase{"SellOff", "Sell-off", Tone::neutral}, SignalCase{"Empty", "", Tone::neutral},
        SignalCase{"Spaces", "   ", Tone::neutral},
        SignalCase{"Absent", std::nullopt, Tone::neutral},
        // A line break is not trimmed, so the text is neither "buy" nor holds "strong buy".
        SignalCase{"BuyWithLineFeed", "buy\n", Tone::neutral},
        SignalCase{"NoBreakSpaceTrimmed", "\xC2\xA0sell\xC2\xA0", Tone::bearish},
        SignalCase{"BothPhrasesBuyWins", "Strong Buy / Strong Sell", Tone::bullish},
        SignalCase{"BothPhrasesReversed", "Strong Sell / Strong Buy", Tone::bullish},
        SignalCase{"NoSpaceBetweenWords", "StrongBuy", Tone::neutral}),
    [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

struct PaletteCase {
  const char* name;
  // This is a pointer to a Palette accessor, so the test can call it twice and compare the two
  // addresses.
  const Color& (*color)();
  int red, green, blue;
};

TEST(PaletteTest, BrandColoursAreOpaqueSRGBFrom255Components) {
  const PaletteCase cases[] = {
      {"accent", &Palette::accent, 234, 88, 12},
      {"background", &Palette::background, 13, 17, 23},
      {"surface", &Palette::surface, 22, 27, 34},
      {"textPrimary", &Palette::textPrimary, 230, 237, 243},
      {"textSecondary", &Palette::textSecondary, 139, 148, 158},
      {"bullish", &Palette::bullish, 34, 197, 94},
      {"bearish", &Palette::bearish, 239, 68, 68},
      {"neutral", &Palette::neutral, 156, 163, 175},
  };
  for (const PaletteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Color& color = c.color();
    // Components are stored as fractions of 255. For example, accent red 234 must equal 234 /
    // 255.0, about 0.918.
    EXPECT_DOUBLE_EQ(color.r, c.red / 255.0);
    EXPECT_DOUBLE_EQ(color.g, c.green / 255.0);
    EXPECT_DOUBLE_EQ(color.b, c.blue / 255.0);
    EXPECT_DOUBLE_EQ(color.a, 1.0);
    // A second call must return the very same object, not an equal copy.
    EXPECT_EQ(&color, &c.color()) << "made once and kept";
  }
}

}  // namespace
}  // namespace nb
