/*
 * Shared helpers for the two strict readers: parse turns every StrictJSON error into a
 * DecodingError, and describe, mismatch and the path builders fix the wording, so a message reads
 * like "Expected a string at stocks[2].t but found an integer." exactInteger is the one rule for
 * accepting a JSON number as int64.
 */
#include "Nimbaro/shared/JSONChecks.hpp"

#include <cmath>
#include <limits>

#include "Nimbaro/shared/DecodingError.hpp"
#include "platform/foundation/StrictJSON.hpp"

namespace nb::json_checks {

nlohmann::json parse(std::string_view bytes) {
  try {
    return StrictJSON::parse(bytes);
  } catch (const StrictJSON::Error& e) {
    // A malformed kind breaks out of the switch to the generic message below, as would any kind
    // not listed.
    switch (e.kind()) {
      case StrictJSON::Error::Kind::outOfRange:
        // Well-formed JSON, but no record can hold the number.
        throw DecodingError(std::string("The data holds a number out of range: ") + e.what());
      case StrictJSON::Error::Kind::tooDeep:
        throw DecodingError(std::string("The data is ") + e.what() + ".");
      case StrictJSON::Error::Kind::malformed:
        break;
    }
    throw DecodingError(std::string("The data is not valid JSON: ") + e.what());
  }
}

std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::object:
      return "an object";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::string:
      return "a string";
    case nlohmann::json::value_t::boolean:
      return "a Boolean";
    // Both integer storages read as "an integer"; binary and discarded values fall to the default.
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "an integer";
    case nlohmann::json::value_t::number_float:
      return "a fractional number";
    default:
      return "an unsupported value";
  }
}

void mismatch(const std::string& expected, const nlohmann::json& found, const std::string& path) {
  // An empty path means the value is the document itself.
  throw DecodingError("Expected " + expected + " at " + (path.empty() ? "the top level" : path) +
                      " but found " + describe(found) + ".");
}

std::string memberPath(const std::string& path, std::string_view key) {
  // For example "" and "stocks" give "stocks"; "stocks[2]" and "p" give "stocks[2].p".
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string elementPath(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

std::optional<std::int64_t> exactInteger(const nlohmann::json& value) {
  // The parser stores non-negative integers as unsigned, so 2^63 and above land here and give
  // none.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(u);
    }
    return std::nullopt;
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // 2^63 is the first double above the range; -2^63 itself is in range.
    constexpr double kLimit = 9223372036854775808.0;
    // 3.0 gives 3; 3.5, NaN and 2^63 itself give none.
    if (std::isfinite(d) && std::trunc(d) == d && d >= -kLimit && d < kLimit) {
      return static_cast<std::int64_t>(d);
    }
  }
  return std::nullopt;
}

}  // namespace nb::json_checks
