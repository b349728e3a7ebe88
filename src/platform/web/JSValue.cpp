/*
 * Builds JSValue instances from JSON text or parsed values and reads them back; the kind tag
 * decides which accessor answers and how the value is written.
 */
#include "platform/web/JSValue.hpp"

#include <stdexcept>

namespace nb {

JSValue JSValue::fromJSON(const std::string& jsonText) {
  auto parsed = nlohmann::json::parse(jsonText, nullptr, /*allow_exceptions=*/false);
  // The message quotes at most the first 80 characters of the text.
  if (parsed.is_discarded()) throw std::invalid_argument("not JSON: " + jsonText.substr(0, 80));
  if (parsed.is_array()) return JSValue(Kind::array, std::move(parsed));
  return JSValue(Kind::object, std::move(parsed));
}

JSValue JSValue::fromJSONValue(nlohmann::json value) {
  if (value.is_null()) return null();
  if (value.is_boolean()) return boolean(value.get<bool>());
  // Every JSON number becomes a double, so the integer 3 is read as 3.0.
  if (value.is_number()) return number(value.get<double>());
  if (value.is_string()) return string(value.get<std::string>());
  if (value.is_array()) return JSValue(Kind::array, std::move(value));
  return JSValue(Kind::object, std::move(value));
}

std::optional<bool> JSValue::asBool() const {
  if (kind_ != Kind::boolean) return std::nullopt;
  return json_.get<bool>();
}

std::optional<double> JSValue::asNumber() const {
  if (kind_ != Kind::number) return std::nullopt;
  return json_.get<double>();
}

std::optional<std::string> JSValue::asString() const {
  if (kind_ != Kind::string) return std::nullopt;
  return json_.get<std::string>();
}

std::string JSValue::jsonText() const {
  // json_ holds null for undefined as well, so dumping it would print null.
  if (kind_ == Kind::undefined) return "undefined";
  return json_.dump();
}

}  // namespace nb
