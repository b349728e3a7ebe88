/*
 * Checks SoftwareVersion's parsing, ordering and description through case tables. A version is one
 * or more dot-separated unsigned numbers and a build is one unsigned number, each allowed
 * surrounding spaces. Anything else, including a part too large to fit, makes parse return no
 * value. Ordering compares parts numerically, with missing trailing parts counted as zero, and
 * compares builds only when the versions tie.
 */
#include <gtest/gtest.h>

#include "platform/updater/SoftwareVersion.hpp"

namespace nb {
namespace {

TEST(SoftwareVersionTest, ParsesDottedNumbersAndABuild) {
  struct Case {
    const char* version;
    const char* build;
    bool valid;
  };
  const Case cases[] = {
      {"1", "1", true},
      {"2.10.1", "57", true},
      {" 3.0 ", " 7 ", true},
      {"", "1", false},
      {"1.", "1", false},
      {".1", "1", false},
      {"1..2", "1", false},
      {"1.2b", "1", false},
      {"1.-2", "1", false},
      {"1.2", "", false},
      {"1.2", "5a", false},
      {"1.2", "-5", false},
      {"v1.2", "1", false},
      {"1.2", "1.0", false},
      {"99999999999999999999999", "1", false},  // does not fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " / " + c.build);
    EXPECT_EQ(SoftwareVersion::parse(c.version, c.build).has_value(), c.valid);
  }
}

TEST(SoftwareVersionTest, ComparesPartsAsNumbersThenTheBuild) {
  struct Case {
    const char* a;
    const char* aBuild;
    const char* b;
    const char* bBuild;
    // Only the sign is stored, so rows stay readable whatever ordering type operator<=> returns.
    int expected;  // sign of a <=> b
  };
  const Case cases[] = {
      {"1.0", "1", "1.0", "1", 0},
      {"1.10", "1", "1.9", "1", 1},   // numeric, not text order
      {"1.2", "1", "1.2.0", "1", 0},  // missing parts count as 0
      {"1.2", "1", "1.2.1", "1", -1},
      {"2.0", "1", "1.99.99", "900", 1},  // the version wins over the build
      {"3.0", "57", "3.0", "58", -1},     // same version: the build decides
      {"3.0", "100", "3.0", "99", 1},
      {"0.9", "5", "1", "1", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + "(" + c.aBuild + ") vs " + c.b + "(" + c.bBuild + ")");
    const auto a = SoftwareVersion::parse(c.a, c.aBuild);
    const auto b = SoftwareVersion::parse(c.b, c.bBuild);
    ASSERT_TRUE(a && b);
    const auto order = *a <=> *b;
    // The ordering is reduced to -1, 0 or 1 to match the table, and equality is checked to agree
    // with a zero result.
    const int sign = order < 0 ? -1 : (order > 0 ? 1 : 0);
    EXPECT_EQ(sign, c.expected);
    EXPECT_EQ(*a == *b, c.expected == 0);
  }
}

TEST(SoftwareVersionTest, DescribesItselfWithTheBuild) {
  // Surrounding spaces and leading zeros are not kept: " 2.010.1" with build "057" describes
  // itself as "2.10.1 (57)".
  EXPECT_EQ(SoftwareVersion::parse(" 2.010.1", "057")->description(), "2.10.1 (57)");
}

}  // namespace
}  // namespace nb
