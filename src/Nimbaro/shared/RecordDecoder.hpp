#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Nimbaro/shared/DecodingError.hpp"
#include "Nimbaro/shared/JSONChecks.hpp"
#include "platform/foundation/Date.hpp"

namespace nb {

// Strict reader of one JSON object of a stored record (the shared-container records, the saved
// workspaces). A required member that is absent or null, or any member of the wrong JSON type,
// fails the whole document with DecodingError; an optional member that is absent or null gives
// none. Members nobody asks for are ignored. Dates are ISO-8601 texts with whole seconds.
class RecordDecoder {
 public:
  enum class Keys {
    asWritten,      // members are matched by the field name itself
    fromSnakeCase,  // member names are turned from snake_case to camelCase before matching
  };

  // Reads `value` as an object; anything else (also null) throws DecodingError.
  RecordDecoder(const nlohmann::json& value, std::string codingPath, Keys keys = Keys::asWritten);

  // Parses a whole stored document (json_checks::parse): bytes that are not exactly one
  // well-formed JSON document, a number beyond the range of a double, or nesting deeper than
  // StrictJSON::maximumDepth throw DecodingError.
  static nlohmann::json parse(std::string_view bytes);
  // "active_tab_id" gives "activeTabId"; leading and trailing "_" are kept.
  static std::string camelCaseFromSnakeCase(std::string_view key);

  std::string string(std::string_view field) const;
  std::optional<std::string> optionalString(std::string_view field) const;
  double number(std::string_view field) const;
  std::optional<double> optionalNumber(std::string_view field) const;
  // A 64-bit signed integer: the JSON number must have an integral value in range.
  std::int64_t integer(std::string_view field) const;
  std::optional<bool> optionalBoolean(std::string_view field) const;
  Date date(std::string_view field) const;

  // A required array of objects, each read by `read` from a decoder positioned on it.
  template <class T>
  std::vector<T> objects(std::string_view field,
                         const std::function<T(const RecordDecoder&)>& read) const {
    return objectsOf(required(field), pathOf(field), keys_, read);
  }
  // A document or member that is an array of objects.
  template <class T>
  static std::vector<T> objectsOf(const nlohmann::json& value, const std::string& codingPath,
                                  Keys keys, const std::function<T(const RecordDecoder&)>& read) {
    requireArray(value, codingPath);
    std::vector<T> out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      out.push_back(read(RecordDecoder(value[i], json_checks::elementPath(codingPath, i), keys)));
    }
    return out;
  }

  const std::string& codingPath() const { return path_; }
  // The object being read, as it stands.
  const nlohmann::json& object() const { return value_; }

 private:
  // The member's value, or nullptr when it is absent or null.
  const nlohmann::json* member(std::string_view field) const;
  const nlohmann::json& required(std::string_view field) const;
  std::string pathOf(std::string_view field) const;
  static void requireArray(const nlohmann::json& value, const std::string& path);

  const nlohmann::json& value_;
  std::string path_;
  Keys keys_;
  // fromSnakeCase only: field name to member.
  std::map<std::string, const nlohmann::json*, std::less<>> renamed_;
};

}  // namespace nb
