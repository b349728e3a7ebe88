#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <string>

#include "platform/foundation/Text.hpp"
#include "support/ScopedICULocale.hpp"

namespace nb {
namespace {

struct TrimCase {
  const char* input;
  const char* whitespaceAndNewlines;
  const char* spacesAndTabs;
};

TEST(TextTrimming, RemovesTheRightCharacterSetsAtBothEnds) {
  const TrimCase cases[] = {
      {"", "", ""},
      {"plain", "plain", "plain"},
      {"  a b  ", "a b", "a b"},
      {"\t\ta\t", "a", "a"},
      {"\n a \n", "a", "\n a \n"},
      {"\r\n\r\n", "", "\r\n\r\n"},
      {" \t \n", "", "\n"},
      {"\n \t", "", "\n"},
      {"\xC2\xA0"
       "a"
       "\xC2\xA0",
       "a", "a"},  // no-break space (Zs)
      {"\xE3\x80\x80"
       "a"
       "\xE2\x80\x83",
       "a", "a"},  // ideographic and em space
      {"\xE2\x80\xA8"
       "a"
       "\xC2\x85",
       "a",
       "\xE2\x80\xA8"
       "a"
       "\xC2\x85"},  // line sep., NEL
      {"\x0B\x0C"
       "a",
       "a",
       "\x0B\x0C"
       "a"},  // vertical tab, form feed
      {"\xE2\x80\x8B"
       "a",
       "\xE2\x80\x8B"
       "a",
       "\xE2\x80\x8B"
       "a"},  // zero width: no space
      {"  inner  space  ", "inner  space", "inner  space"},
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(text::trimmingWhitespaceAndNewlines(c.input), c.whitespaceAndNewlines) << c.input;
    EXPECT_EQ(text::trimmingSpacesAndTabs(c.input), c.spacesAndTabs) << c.input;
  }
}

TEST(TextGraphemes, CountUserPerceivedCharacters) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t count;
  } cases[] = {
      {"empty", "", 0},
      {"ascii", "NVDA", 4},
      {"crlf is one", "a\r\nb", 3},
      {"combining acute", "e\xCC\x81", 1},
      {"several combining marks", "a\xCC\x81\xCC\xA3\xCC\x88", 1},
      {"precomposed", "\xC3\xA9", 1},
      {"flag", "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8", 1},
      {"two flags", "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 2},
      {"family ZWJ sequence",
       "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 1},
      {"skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},
      {"hangul jamo", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", 1},
      {"mixed",
       "a\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8"
       "e\xCC\x81z",
       4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::graphemeCount(c.text), c.count) << c.what;
  }
}

TEST(TextGraphemes, PrefixNeverSplitsACluster) {
  const std::string flag = "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8";
  const std::string family =
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  const std::string accented = "e\xCC\x81";
  const std::string s = flag + family + accented + "xyz";
  struct Case {
    std::size_t n;
    std::string prefix;
  } cases[] = {
      {0, ""},
      {1, flag},
      {2, flag + family},
      {3, flag + family + accented},
      {4, flag + family + accented + "x"},
      {6, s},
      {100, s},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::prefixGraphemes(s, c.n), c.prefix) << c.n;
  }
  EXPECT_EQ(text::prefixGraphemes("", 3), "");
}

TEST(TextCase, MapsFullyAndIndependentlyOfTheLocale) {
  struct Case {
    const char* input;
    const char* upper;
    const char* lower;
  } cases[] = {
      {"aapl", "AAPL", "aapl"},
      {"Stra\xC3\x9F"
       "e",
       "STRASSE",
       "stra\xC3\x9F"
       "e"},  // ß becomes SS
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},
      {"\xEF\xAC\x81", "FI", "\xEF\xAC\x81"},    // ﬁ ligature
      {"I\xC4\xB0", "I\xC4\xB0", "ii\xCC\x87"},  // İ lower-cases to i + dot
      {"\xCE\xA3\xCE\x91", "\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},
      {"brk.b-1", "BRK.B-1", "brk.b-1"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::uppercased(c.input), c.upper) << c.input;
    EXPECT_EQ(text::lowercased(c.input), c.lower) << c.input;
  }

  // A Turkish default locale must not change the mapping of "i" and "I".
  std::string saved = uloc_getDefault();
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault("tr_TR", &status);
  EXPECT_EQ(text::uppercased("i"), "I");
  EXPECT_EQ(text::lowercased("I"), "i");
  status = U_ZERO_ERROR;
  uloc_setDefault(saved.c_str(), &status);
}

// Folding is for comparing: texts that differ only in case fold to the same text, also where
// lower-casing keeps them apart (ß and SS, final and medial sigma).
TEST(TextCase, FoldsFullyForCaselessComparison) {
  struct Case {
    const char* input;
    const char* folded;
  } cases[] = {
      {"AAPL", "aapl"},
      {"Straße", "strasse"},
      {"STRASSE", "strasse"},
      {"ẞ", "ss"},  // capital sharp s
      {"ΟΔΟΣ", "οδοσ"},
      {"οδος", "οδοσ"},  // final sigma
      {"ΟΔΟΣΤ", "οδοστ"},
      {"ﬁ", "fi"},
      {"İ", "i̇"},  // default folding: i + combining dot, not a dotless i
      {"Été", "été"},
      {"a\xFF"
       "B",
       "a\xFF"
       "b"},  // an ill-formed byte is kept
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(text::folded(c.input), c.folded) << c.input;

  std::string saved = uloc_getDefault();
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault("tr_TR", &status);
  EXPECT_EQ(text::folded("I"), "i");
  status = U_ZERO_ERROR;
  uloc_setDefault(saved.c_str(), &status);
}

// Searches fold both sides alike: the dotted capital I folds to a plain "i", in every locale;
// the dotless "ı" stays a letter of its own, and a dot above anything else stays.
TEST(TextCase, FoldsForSearchWithoutTheDotThatFoldingAddsToI) {
  struct Case {
    const char* input;
    const char* folded;
  } cases[] = {
      {"MİCROSOFT", "microsoft"},
      {"MICROSOFT", "microsoft"},
      {"microsoft", "microsoft"},
      {"İİ", "ii"},
      {"ı", "ı"},
      {"Straße", "strasse"},
      {"ȧ", "ȧ"},
      {"\xCC\x87", "\xCC\x87"},
      {"", ""},
  };
  for (const char* locale : {"en_US", "tr_TR"}) {
    const test::ScopedICULocale scoped(locale);
    for (const Case& c : cases) {
      EXPECT_EQ(text::foldedForSearch(c.input), c.folded) << c.input << " under " << locale;
    }
  }
}

TEST(TextCase, GrowsPastTheInputLength) {
  std::string input(1000, '\0');
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    input.replace(static_cast<std::size_t>(i) * 2, 2, "\xC3\x9F");  // 2 bytes each
    expected += "SS";
  }
  // "ŉ" (2 bytes) upper-cases to "ʼN" (3 bytes): more than the input's length.
  std::string growing;
  std::string grown;
  for (int i = 0; i < 400; ++i) {
    growing += "\xC5\x89";
    grown += "\xCA\xBCN";
  }
  EXPECT_EQ(text::uppercased(input), expected);
  EXPECT_EQ(text::uppercased(growing), grown);
}

TEST(TextUTF8, ValidatesEncoding) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"ascii", true},
      {"\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80", true},
      {"\xEF\xBF\xBF", true},       // a non-character is still well formed
      {"\xC3", false},              // truncated
      {"\x80", false},              // lone continuation
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
      {"\xFF", false},
      {std::string("a\0b", 3), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::isValidUTF8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
  }
}

TEST(TextUTF8, IllFormedSequencesAreReplacedOneCharacterEach) {
  struct Case {
    std::string bytes;
    std::string replaced;
  } cases[] = {
      {"", ""},
      {"plain \u00E9\U0001F600", "plain \u00E9\U0001F600"},
      {"a\xFF"
       "b",
       "a\uFFFD"
       "b"},
      {"\xC3", "\uFFFD"},                      // a cut sequence
      {"\xC3(", "\uFFFD("},                    // a lead byte without its continuation
      {"\xE2\x82", "\uFFFD"},                  // one maximal part, one replacement
      {"\x80\x80", "\uFFFD\uFFFD"},            // lone continuation bytes, each on its own
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate
      {"\xC0\xAF", "\uFFFD\uFFFD"},            // an overlong form
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    const std::string out = text::replacingIllFormedUTF8(c.bytes);
    EXPECT_EQ(out, c.replaced) << testing::PrintToString(c.bytes);
    EXPECT_TRUE(text::isValidUTF8(out));
  }
}

TEST(TextUTF8, IllFormedInputKeepsItsBytesAndCountsPerSequence) {
  const std::string bad =
      " \xFF"
      "a\xC3 ";
  EXPECT_EQ(text::trimmingWhitespaceAndNewlines(bad),
            "\xFF"
            "a\xC3");
  EXPECT_EQ(text::trimmingSpacesAndTabs("\t\x80\t"), "\x80");
  EXPECT_EQ(text::trimmingWhitespaceAndNewlines("\xC3"), "\xC3");
  EXPECT_EQ(text::uppercased("a\xFF"
                             "b"),
            "A\xFF"
            "B");
  EXPECT_EQ(text::lowercased("\xE2\x9C"
                             "X"),
            "\xE2\x9C"
            "x");
  EXPECT_EQ(text::graphemeCount("\xFF\xFE"
                                "a"),
            3u);
  EXPECT_EQ(text::prefixGraphemes("\xFF\xFE"
                                  "a",
                                  2),
            "\xFF\xFE");
  EXPECT_EQ(text::prefixGraphemes("a\xF0\x9F", 1), "a");
  EXPECT_EQ(text::prefixGraphemes("a\xF0\x9F", 2), "a\xF0\x9F");
}

TEST(TextSearch, ReplacesAndFindsSubstrings) {
  struct Case {
    const char* s;
    const char* from;
    const char* to;
    const char* result;
  } cases[] = {
      {"stock-detail-page", "-", " ", "stock detail page"},
      {"aaa", "aa", "b", "ba"},
      {"abc", "", "x", "abc"},
      {"abc", "abc", "", ""},
      {"", "a", "b", ""},
      {"a.b", ".", "..", "a..b"},  // the replacement is not searched again
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::replacingAll(c.s, c.from, c.to), c.result) << c.s << " " << c.from;
  }
  EXPECT_TRUE(text::startsWith("/stock/NVDA", "/stock/"));
  EXPECT_FALSE(text::startsWith("/st", "/stock/"));
  EXPECT_TRUE(text::endsWith("file.csv", ".csv"));
  EXPECT_FALSE(text::endsWith("csv", ".csv"));
  EXPECT_TRUE(text::contains("/x/stock-detail", "stock-detail"));
  EXPECT_FALSE(text::contains("/x/stock", "stock-detail"));
  EXPECT_TRUE(text::contains("anything", ""));
}

}  // namespace
}  // namespace nb
