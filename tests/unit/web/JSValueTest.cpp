/*
 * Checks how JSValue classifies JSON and what its typed accessors return. fromJSON treats its text
 * as something the page returned, so a JSON string can still report the object kind. fromJSONValue
 * takes the kind from the JSON value itself. Each accessor gives nullopt when the value holds
 * another kind.
 */
#include <gtest/gtest.h>

#include "platform/web/JSValue.hpp"

namespace nb {
namespace {

TEST(JSValue, KindsFromJSON) {
  struct Case {
    const char* json;
    JSValue::Kind kind;
  };
  // Values that came back as an object keep that kind even when their JSON is a scalar
  // (a Date gives its ISO text): the page gave an object.
  const Case fromObjects[] = {{R"({"a":1})", JSValue::Kind::object},
                              {"[1,2]", JSValue::Kind::array},
                              {R"("2024-01-01T00:00:00.000Z")", JSValue::Kind::object}};
  // The third row shows that fromJSON's kind does not follow the JSON scalar type: a quoted string
  // still comes back as object.
  for (const auto& c : fromObjects) EXPECT_EQ(JSValue::fromJSON(c.json).kind(), c.kind) << c.json;
  // Malformed text throws invalid_argument rather than giving a value of some fallback kind.
  EXPECT_THROW(JSValue::fromJSON("{oops"), std::invalid_argument);

  const Case fromValues[] = {
      {"null", JSValue::Kind::null},         {"true", JSValue::Kind::boolean},
      {"3", JSValue::Kind::number},          {R"("s")", JSValue::Kind::string},
      {R"({"a":1})", JSValue::Kind::object}, {"[]", JSValue::Kind::array}};
  for (const auto& c : fromValues) {
    EXPECT_EQ(JSValue::fromJSONValue(nlohmann::json::parse(c.json)).kind(), c.kind) << c.json;
  }
}

TEST(JSValue, AccessorsGiveNoneForOtherKinds) {
  EXPECT_EQ(JSValue::string("aapl").asString(), "aapl");
  EXPECT_EQ(JSValue::number(3).asString(), std::nullopt);
  EXPECT_EQ(JSValue::string("3").asNumber(), std::nullopt);
  EXPECT_EQ(JSValue::boolean(false).asBool(), false);
  EXPECT_EQ(JSValue::null().asBool(), std::nullopt);
  EXPECT_TRUE(JSValue::undefined().isNullish());
  EXPECT_TRUE(JSValue::null().isNullish());
  // undefined and null are both nullish but compare unequal. Only undefined prints as the bare
  // word instead of JSON text.
  EXPECT_FALSE(JSValue::undefined() == JSValue::null());
  EXPECT_EQ(JSValue::undefined().jsonText(), "undefined");
  EXPECT_EQ(JSValue::fromJSON(R"({"a":[1]})").jsonText(), R"({"a":[1]})");
}

}  // namespace
}  // namespace nb
