/*
 * Checks UUID generation and parsing. Random values must print as 36-character upper-case
 * hyphenated text with version digit 4 and a variant digit among 8, 9, A and B, and must not
 * repeat across 10000 draws. parse must accept only that hyphenated form, in either letter case,
 * and a random value must round-trip through uuidString.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "platform/foundation/UUID.hpp"

namespace nb {
namespace {

TEST(UUIDRandom, IsCanonicalUpperCaseVersion4) {
  for (int i = 0; i < 200; ++i) {
    std::string s = UUID::random().uuidString();
    ASSERT_EQ(s.size(), 36u);
    for (std::size_t p = 0; p < s.size(); ++p) {
      // Hyphens sit at offsets 8, 13, 18 and 23, which gives groups of 8-4-4-4-12 hex digits.
      if (p == 8 || p == 13 || p == 18 || p == 23) {
        EXPECT_EQ(s[p], '-') << s;
      } else {
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(s[p])) || (s[p] >= 'A' && s[p] <= 'F'))
            << s;
      }
    }
    EXPECT_EQ(s[14], '4') << s;                                          // version
    EXPECT_NE(std::string("89AB").find(s[19]), std::string::npos) << s;  // variant
  }
}

TEST(UUIDRandom, DoesNotRepeat) {
  std::set<std::string> seen;
  // The set keeps one copy of each string, so any repeat would leave fewer than 10000 entries.
  for (int i = 0; i < 10000; ++i) seen.insert(UUID::random().uuidString());
  EXPECT_EQ(seen.size(), 10000u);
}

TEST(UUIDParse, ReadsEitherCaseAndWritesUpperCase) {
  const char* text = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
  std::optional<UUID> lower = UUID::parse(text);
  std::optional<UUID> upper = UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  ASSERT_TRUE(lower);
  ASSERT_TRUE(upper);
  // Letter case does not affect equality, and printing always uses upper case.
  EXPECT_EQ(*lower, *upper);
  EXPECT_EQ(lower->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

  UUID u = UUID::random();
  EXPECT_EQ(UUID::parse(u.uuidString()), u);
}

TEST(UUIDParse, RefusesOtherForms) {
  const char* refused[] = {
      "",
      "E621E1F8C36C495A93FC0C247A3E6E5F",        // no hyphens
      "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",  // braces
      "E621E1F8-C36C-495A-93FC-0C247A3E6E5",     // short
      "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0",   // long
      "E621E1F8-C36C-495A-93FC+0C247A3E6E5F",    // wrong separator
      "E621E1F-8C36C-495A-93FC-0C247A3E6E5F",    // hyphen misplaced
      "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",    // not hex
      " 621E1F8-C36C-495A-93FC-0C247A3E6E5F",
  };
  for (const char* text : refused) {
    EXPECT_FALSE(UUID::parse(text)) << text;
  }
}

}  // namespace
}  // namespace nb
