// The one reader of outside JSON: exactly one document from all of the bytes, NUL bytes
// included, and no document nested deeper than the limit.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/StrictJSON.hpp"
#include "platform/foundation/Text.hpp"

namespace nb {
namespace {

using Kind = StrictJSON::Error::Kind;

// `depth` arrays, one inside the other, around `inner`.
std::string nestedArrays(std::size_t depth, const std::string& inner = "") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// The kind of error the bytes give, or none when they read.
std::optional<Kind> refusal(const std::string& bytes) {
  try {
    (void)StrictJSON::parse(bytes);
    return std::nullopt;
  } catch (const StrictJSON::Error& e) {
    EXPECT_TRUE(text::isValidUTF8(e.what())) << testing::PrintToString(std::string(e.what()));
    return e.kind();
  }
}

TEST(StrictJSON, NothingButWhiteSpaceMayFollowTheDocument) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    std::optional<Kind> refused;
  } cases[] = {
      {R"({"aps":{"alert":"x"}})"s, std::nullopt},
      {"{\"aps\":{\"alert\":\"x\"}} \r\n\t"s, std::nullopt},
      {"{\"aps\":{\"alert\":\"x\"}}\0\xff"s, Kind::malformed},
      {"{\"aps\":{\"alert\":\"x\"}}\0"s, Kind::malformed},
      {"{\"aps\":{\"alert\":\"x\"}} \0 "s, Kind::malformed},
      {"{}\0{}"s, Kind::malformed},
      {"1\0"s, Kind::malformed},
      {"\0"s, Kind::malformed},
      {"{} {}"s, Kind::malformed},
      {"{\"a\":\"\0\"}"s, Kind::malformed},  // unescaped, even inside a string
      {R"({"a":"\u0000"})"s, std::nullopt},  // escaped, it is a character like any other
      {"[1e400]"s, Kind::outOfRange},
      {"\xc3\xa9"s, Kind::malformed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(c.bytes), c.refused) << testing::PrintToString(c.bytes);
  }
  EXPECT_EQ(StrictJSON::parse(R"({"a":"\u0000"})")["a"], std::string(1, '\0'));
}

TEST(StrictJSON, RefusesNestingDeeperThanTheLimitBeforeReadingIt) {
  const std::size_t limit = StrictJSON::maximumDepth;
  struct Case {
    std::string bytes;
    std::optional<Kind> refused;
  } cases[] = {
      {nestedArrays(limit), std::nullopt},
      {nestedArrays(limit + 1), Kind::tooDeep},
      {nestedArrays(32'700), Kind::tooDeep},
      // Objects count like arrays, brackets inside strings not at all.
      {"{\"a\":" + nestedArrays(limit - 1) + "}", std::nullopt},
      {"{\"a\":" + nestedArrays(limit) + "}", Kind::tooDeep},
      {nestedArrays(limit, "\"[[[[\\\"[[\""), std::nullopt},
      // Unclosed: too deep is seen before the text ends.
      {std::string(limit + 1, '['), Kind::tooDeep},
      {std::string(limit, '['), Kind::malformed},
      // Siblings do not add up.
      {"[" + nestedArrays(limit - 1) + "," + nestedArrays(limit - 1) + "]", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(c.bytes), c.refused) << c.bytes.substr(0, 80);
  }
  EXPECT_EQ(refusal(nestedArrays(3)), std::nullopt);
  try {
    (void)StrictJSON::parse(nestedArrays(3), 2);
    ADD_FAILURE() << "read";
  } catch (const StrictJSON::Error& e) {
    EXPECT_EQ(std::string(e.what()), "nested deeper than 2 levels at byte 3");
  }
}

}  // namespace
}  // namespace nb
