#include "Nimbaro/service/JSONChecks.hpp"

#include <cmath>
#include <limits>

#include "Nimbaro/service/DecodingError.hpp"
#include "platform/foundation/Text.hpp"

namespace nb::json_checks {

namespace {

// The library's message quotes the bytes it last read, which may be any bytes of the input; the
// text goes into user-facing error descriptions and log lines, which must be UTF-8.
DecodingError decodingError(const char* reason, const nlohmann::json::exception& e) {
  return DecodingError(std::string(reason) + text::replacingIllFormedUTF8(e.what()));
}

}  // namespace

nlohmann::json parse(std::string_view bytes) {
  try {
    return nlohmann::json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::json::parse_error& e) {
    throw decodingError("The data is not valid JSON: ", e);
  } catch (const nlohmann::json::out_of_range& e) {
    // A number beyond the range of a double ("1e400") is well-formed JSON that the library
    // reports as out of range: no record can hold it.
    throw decodingError("The data holds a number out of range: ", e);
  } catch (const nlohmann::json::exception& e) {
    throw decodingError("The data cannot be read as JSON: ", e);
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
  throw DecodingError("Expected " + expected + " at " + (path.empty() ? "the top level" : path) +
                      " but found " + describe(found) + ".");
}

std::string memberPath(const std::string& path, std::string_view key) {
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

std::string elementPath(const std::string& path, std::size_t index) {
  return path + "[" + std::to_string(index) + "]";
}

std::optional<std::int64_t> exactInteger(const nlohmann::json& value) {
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
    if (std::isfinite(d) && std::trunc(d) == d && d >= -kLimit && d < kLimit) {
      return static_cast<std::int64_t>(d);
    }
  }
  return std::nullopt;
}

}  // namespace nb::json_checks
