/*
 * Reads typed members out of one JSON object and throws DecodingError naming the member's dotted
 * path and what was found whenever a value is missing or of the wrong kind. The constructor
 * rejects anything but an object. With Keys::fromSnakeCase it maps camel-cased names to the
 * original members, so fields are looked up by their camel-case names. member treats absent and
 * null alike; required readers throw on both, optional readers give none but still throw on a
 * wrong kind.
 */
#include "Nimbaro/service/RecordDecoder.hpp"

#include <cmath>
#include <cstdint>

namespace nb {

namespace {

// Both signed and unsigned integers read "an integer", since the message names the kind a reader
// expected, not the storage.
std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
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

std::string displayPath(const std::string& path) {
  return path.empty() ? "the top level" : path;
}

// For example: "Expected a string at quote.price but found an integer."
[[noreturn]] void mismatch(const std::string& expected, const nlohmann::json& found,
                           const std::string& path) {
  throw DecodingError("Expected " + expected + " at " + displayPath(path) + " but found " +
                      describe(found) + ".");
}

// ASCII only, so bytes of multi-byte UTF-8 characters pass through unchanged.
char asciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

RecordDecoder::RecordDecoder(const nlohmann::json& value, std::string codingPath, Keys keys)
    : value_(value), path_(std::move(codingPath)), keys_(keys) {
  if (!value_.is_object()) mismatch("an object", value_, path_);
  if (keys_ == Keys::fromSnakeCase) {
    for (auto it = value_.begin(); it != value_.end(); ++it) {
      // try_emplace keeps the first member when two keys map to the same name; for "userId" and
      // "user_id" the object's sorted key order puts "userId" first, so it wins.
      renamed_.try_emplace(camelCaseFromSnakeCase(it.key()), &it.value());
    }
  }
}

// The library's parse error is wrapped so callers catch DecodingError alone.
nlohmann::json RecordDecoder::parse(std::string_view bytes) {
  try {
    return nlohmann::json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::json::parse_error& e) {
    throw DecodingError(std::string("The data is not valid JSON: ") + e.what());
  }
}

// Leading and trailing underscores are kept and inner words joined, the first as is and the rest
// capitalised: "__user_ID_" has first = 2, last = 8, inner "user_ID", and gives "__" + "user" +
// "Id" + "_" = "__userId_". A key with no inner underscore, such as "userId" or "_id", comes back
// unchanged.
std::string RecordDecoder::camelCaseFromSnakeCase(std::string_view key) {
  const std::size_t first = key.find_first_not_of('_');
  if (first == std::string_view::npos) return std::string(key);
  const std::size_t last = key.find_last_not_of('_');
  const std::string_view inner = key.substr(first, last - first + 1);
  if (inner.find('_') == std::string_view::npos) return std::string(key);

  std::string out(key.substr(0, first));
  bool firstWord = true;
  std::size_t start = 0;
  // Runs while start <= size so the word after the last underscore is taken; doubled underscores
  // give empty words that are skipped, so "a__b" becomes "aB".
  while (start <= inner.size()) {
    std::size_t end = inner.find('_', start);
    if (end == std::string_view::npos) end = inner.size();
    std::string_view word = inner.substr(start, end - start);
    if (firstWord) {
      out += word;  // the first word keeps its case
      firstWord = false;
    } else if (!word.empty()) {
      out += asciiUpper(word.front());
      for (char c : word.substr(1)) out += asciiLower(c);
    }
    start = end + 1;
  }
  out += key.substr(last + 1);
  return out;
}

// In snake-case mode only the renamed map is searched, so a snake_case name such as "user_id" is
// not found; callers pass "userId".
const nlohmann::json* RecordDecoder::member(std::string_view field) const {
  const nlohmann::json* v = nullptr;
  if (keys_ == Keys::fromSnakeCase) {
    auto it = renamed_.find(field);
    if (it != renamed_.end()) v = it->second;
  } else {
    auto it = value_.find(field);
    if (it != value_.end()) v = &*it;
  }
  if (v == nullptr || v->is_null()) return nullptr;
  return v;
}

const nlohmann::json& RecordDecoder::required(std::string_view field) const {
  const nlohmann::json* v = member(field);
  if (v == nullptr) {
    throw DecodingError("No value for the required member \"" + std::string(field) + "\" at " +
                        displayPath(path_) + ".");
  }
  return *v;
}

// "quote" and "price" give "quote.price"; at the top level the field alone.
std::string RecordDecoder::pathOf(std::string_view field) const {
  return path_.empty() ? std::string(field) : path_ + "." + std::string(field);
}

void RecordDecoder::requireArray(const nlohmann::json& value, const std::string& path) {
  if (!value.is_array()) mismatch("an array", value, path);
}

std::string RecordDecoder::string(std::string_view field) const {
  const nlohmann::json& v = required(field);
  if (!v.is_string()) mismatch("a string", v, pathOf(field));
  return v.get<std::string>();
}

// Absent or null gives none; a present value of the wrong kind still throws through string.
std::optional<std::string> RecordDecoder::optionalString(std::string_view field) const {
  if (member(field) == nullptr) return std::nullopt;
  return string(field);
}

// Integers are accepted too and converted to double.
double RecordDecoder::number(std::string_view field) const {
  const nlohmann::json& v = required(field);
  if (!v.is_number()) mismatch("a number", v, pathOf(field));
  return v.get<double>();
}

std::optional<double> RecordDecoder::optionalNumber(std::string_view field) const {
  if (member(field) == nullptr) return std::nullopt;
  return number(field);
}

// Unsigned values up to INT64_MAX, any signed value, and finite whole floats in [-2^63, 2^63) are
// accepted: 3.0 gives 3, while 3.5, 1e19 and 2^63 itself throw.
std::int64_t RecordDecoder::integer(std::string_view field) const {
  const nlohmann::json& v = required(field);
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u);
  } else if (v.is_number_integer()) {
    return v.get<std::int64_t>();
  } else if (v.is_number_float()) {
    const double d = v.get<double>();
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    if (std::isfinite(d) && std::trunc(d) == d && d >= -kLimit && d < kLimit) {
      return static_cast<std::int64_t>(d);
    }
  }
  // Name the number itself: "an integer" alone would not say what was wrong with it.
  throw DecodingError("Expected a 64-bit integer at " + pathOf(field) + " but found " +
                      (v.is_number() ? v.dump() : describe(v)) + ".");
}

std::optional<bool> RecordDecoder::optionalBoolean(std::string_view field) const {
  const nlohmann::json* v = member(field);
  if (v == nullptr) return std::nullopt;
  if (!v->is_boolean()) mismatch("a Boolean", *v, pathOf(field));
  return v->get<bool>();
}

// The member must first be a string; text that does not parse as ISO 8601 is quoted in the error.
Date RecordDecoder::date(std::string_view field) const {
  const std::string text = string(field);
  std::optional<Date> d = Date::fromISO8601(text);
  if (!d) {
    throw DecodingError("Expected a date in the form 2025-03-04T15:09:26Z at " + pathOf(field) +
                        " but found \"" + text + "\".");
  }
  return *d;
}

}  // namespace nb
