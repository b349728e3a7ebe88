#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace nb {

// The result of a script evaluation, typed the way the page produced it. Objects and arrays
// arrive as the JSON text the page's JSON.stringify gives (and parsed, for convenience);
// values JSON cannot carry (functions, symbols) come back as an evaluation error instead.
class JSValue {
 public:
  enum class Kind { undefined, null, boolean, number, string, object, array };

  static JSValue undefined() { return JSValue(Kind::undefined, nullptr); }
  static JSValue null() { return JSValue(Kind::null, nullptr); }
  static JSValue boolean(bool b) { return JSValue(Kind::boolean, b); }
  static JSValue number(double d) { return JSValue(Kind::number, d); }
  static JSValue string(std::string s) { return JSValue(Kind::string, std::move(s)); }
  // An object or array from its JSON text. Throws std::invalid_argument when the text is not
  // JSON. A JSON scalar (a Date's ISO text, say) keeps Kind::object: the page gave an object.
  static JSValue fromJSON(const std::string& jsonText);
  // From a JSON value: objects and arrays keep their kind, scalars map to their own kind.
  static JSValue fromJSONValue(nlohmann::json value);

  Kind kind() const { return kind_; }
  bool isUndefined() const { return kind_ == Kind::undefined; }
  bool isNull() const { return kind_ == Kind::null; }
  // Null or undefined: the two ways a page says "nothing".
  bool isNullish() const { return isUndefined() || isNull(); }
  bool isBoolean() const { return kind_ == Kind::boolean; }
  bool isNumber() const { return kind_ == Kind::number; }
  bool isString() const { return kind_ == Kind::string; }
  bool isObject() const { return kind_ == Kind::object; }
  bool isArray() const { return kind_ == Kind::array; }

  // The value when it has that kind, else none.
  std::optional<bool> asBool() const;
  std::optional<double> asNumber() const;
  std::optional<std::string> asString() const;

  // The value as JSON: null for null and undefined, the scalar for the scalar kinds, the parsed
  // object or array otherwise.
  const nlohmann::json& json() const { return json_; }
  // json() written as text ("undefined" for an undefined value, which JSON cannot spell).
  std::string jsonText() const;

  bool operator==(const JSValue& o) const { return kind_ == o.kind_ && json_ == o.json_; }

 private:
  JSValue(Kind kind, nlohmann::json json) : kind_(kind), json_(std::move(json)) {}
  Kind kind_;
  nlohmann::json json_;
};

}  // namespace nb
