#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Nimbaro/shared/DecodingError.hpp"
#include "Nimbaro/shared/JSONChecks.hpp"

namespace nb {

// Strict reader of one JSON object of a service answer. Every member is optional: absent or
// null gives none. A member of the wrong JSON type fails the whole answer with DecodingError;
// members nobody asks for are ignored.
class WireReader {
 public:
  // Reads `value` as an object; anything else (also null) throws DecodingError.
  WireReader(const nlohmann::json& value, std::string codingPath);

  // Parses a whole answer body (json_checks::parse): text that is not exactly one well-formed
  // JSON document, a number beyond the range of a double, or nesting deeper than
  // StrictJSON::maximumDepth throws DecodingError.
  static nlohmann::json parse(std::string_view body);

  std::optional<std::string> string(std::string_view key) const;
  std::optional<double> number(std::string_view key) const;
  // A 64-bit signed integer: the JSON number must have an integral value in range.
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  std::optional<std::vector<std::string>> strings(std::string_view key) const;

  // A nested object, read by `read` from a reader positioned on it.
  template <class T>
  std::optional<T> object(std::string_view key,
                          const std::function<T(const WireReader&)>& read) const {
    const nlohmann::json* v = member(key);
    if (v == nullptr) return std::nullopt;
    return read(WireReader(*v, pathOf(key)));
  }
  // An array of objects; a null or non-object element fails the answer.
  template <class T>
  std::optional<std::vector<T>> objects(std::string_view key,
                                        const std::function<T(const WireReader&)>& read) const {
    const nlohmann::json* v = member(key);
    if (v == nullptr) return std::nullopt;
    requireArray(*v, key);
    std::vector<T> out;
    out.reserve(v->size());
    for (std::size_t i = 0; i < v->size(); ++i) {
      out.push_back(read(WireReader((*v)[i], json_checks::elementPath(pathOf(key), i))));
    }
    return out;
  }

  const std::string& codingPath() const { return path_; }

 private:
  // The member's value, or nullptr when it is absent or null.
  const nlohmann::json* member(std::string_view key) const;
  std::string pathOf(std::string_view key) const;
  void requireArray(const nlohmann::json& v, std::string_view key) const;

  const nlohmann::json& value_;
  std::string path_;
};

}  // namespace nb
