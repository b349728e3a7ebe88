/*
 * Reads required and optional typed members from one JSON object of a stored record. In snake-case
 * mode the constructor indexes each member once under its camel-case name and member looks fields
 * up only there, so callers ask by camel-case names. An absent or null required member, a wrong
 * JSON type or a bad date throws DecodingError naming the path. The decoder holds only a reference
 * to the JSON value.
 */
#include "Nimbaro/shared/RecordDecoder.hpp"

#include "Nimbaro/shared/JSONChecks.hpp"

namespace nb {

namespace {

using json_checks::describe;
using json_checks::mismatch;

// ASCII-only case mapping, independent of the locale; non-ASCII bytes pass through unchanged.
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
      // try_emplace keeps the first member that maps to a name, so when "a_b" and "aB" both
      // appear, the one met first in iteration order wins.
      renamed_.try_emplace(camelCaseFromSnakeCase(it.key()), &it.value());
    }
  }
}

nlohmann::json RecordDecoder::parse(std::string_view bytes) {
  return json_checks::parse(bytes);
}

// For example "__created_at_" becomes "__createdAt_": leading and trailing underscores are kept,
// and later words get an upper-case first letter and a lower-case rest, so "user_ID" gives
// "userId".
std::string RecordDecoder::camelCaseFromSnakeCase(std::string_view key) {
  const std::size_t first = key.find_first_not_of('_');
  if (first == std::string_view::npos) return std::string(key);
  const std::size_t last = key.find_last_not_of('_');
  const std::string_view inner = key.substr(first, last - first + 1);
  // A key of only underscores, or with none inside, is returned unchanged.
  if (inner.find('_') == std::string_view::npos) return std::string(key);

  std::string out(key.substr(0, first));
  bool firstWord = true;
  std::size_t start = 0;
  // Runs of underscores give empty words that are skipped, so "a__b" gives "aB"; the loop ends
  // once start passes the last word.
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

const nlohmann::json* RecordDecoder::member(std::string_view field) const {
  const nlohmann::json* v = nullptr;
  if (keys_ == Keys::fromSnakeCase) {
    auto it = renamed_.find(field);
    if (it != renamed_.end()) v = it->second;
  } else {
    auto it = value_.find(field);
    if (it != value_.end()) v = &*it;
  }
  // Null counts as absent, so optional readers give none and required ones throw for it.
  if (v == nullptr || v->is_null()) return nullptr;
  return v;
}

const nlohmann::json& RecordDecoder::required(std::string_view field) const {
  const nlohmann::json* v = member(field);
  if (v == nullptr) {
    // The message pairs the field with the parent path, for example member "ticker" at [2]; an
    // empty path reads as the top level.
    throw DecodingError("No value for the required member \"" + std::string(field) + "\" at " +
                        (path_.empty() ? "the top level" : path_) + ".");
  }
  return *v;
}

std::string RecordDecoder::pathOf(std::string_view field) const {
  return json_checks::memberPath(path_, field);
}

void RecordDecoder::requireArray(const nlohmann::json& value, const std::string& path) {
  if (!value.is_array()) mismatch("an array", value, path);
}

std::string RecordDecoder::string(std::string_view field) const {
  const nlohmann::json& v = required(field);
  if (!v.is_string()) mismatch("a string", v, pathOf(field));
  return v.get<std::string>();
}

std::optional<std::string> RecordDecoder::optionalString(std::string_view field) const {
  // Only absence is checked here; string then throws for a present value of the wrong type.
  if (member(field) == nullptr) return std::nullopt;
  return string(field);
}

double RecordDecoder::number(std::string_view field) const {
  const nlohmann::json& v = required(field);
  if (!v.is_number()) mismatch("a number", v, pathOf(field));
  return v.get<double>();
}

std::optional<double> RecordDecoder::optionalNumber(std::string_view field) const {
  if (member(field) == nullptr) return std::nullopt;
  return number(field);
}

std::int64_t RecordDecoder::integer(std::string_view field) const {
  const nlohmann::json& v = required(field);
  if (std::optional<std::int64_t> exact = json_checks::exactInteger(v)) return *exact;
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

Date RecordDecoder::date(std::string_view field) const {
  const std::string text = string(field);
  std::optional<Date> d = Date::fromISO8601(text);
  // string above has already thrown for an absent or non-string member, so only text that is not
  // an ISO 8601 date fails here.
  if (!d) {
    throw DecodingError("Expected a date in the form 2025-03-04T15:09:26Z at " + pathOf(field) +
                        " but found \"" + text + "\".");
  }
  return *d;
}

}  // namespace nb
