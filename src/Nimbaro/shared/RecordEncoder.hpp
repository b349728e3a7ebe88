#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Nimbaro/shared/EncodingError.hpp"
#include "platform/foundation/Data.hpp"
#include "platform/foundation/Date.hpp"

namespace nb {

// Builds one JSON object of a stored record. Absent optionals are left out (never null); a
// number that is not finite, or a date that has no calendar form, throws EncodingError instead
// of being written as null. Dates are ISO-8601 texts with whole seconds.
class RecordEncoder {
 public:
  explicit RecordEncoder(std::string codingPath = "");

  RecordEncoder& string(std::string_view name, const std::string& value);
  RecordEncoder& string(std::string_view name, const std::optional<std::string>& value);
  RecordEncoder& number(std::string_view name, double value);
  RecordEncoder& number(std::string_view name, std::optional<double> value);
  RecordEncoder& integer(std::string_view name, std::int64_t value);
  RecordEncoder& boolean(std::string_view name, std::optional<bool> value);
  RecordEncoder& date(std::string_view name, Date value);
  RecordEncoder& member(std::string_view name, nlohmann::json value);

  // The coding path of a member of this object, for nested encoders.
  std::string pathOf(std::string_view name) const;
  nlohmann::json take() { return std::move(object_); }

  // Compact UTF-8 bytes of a document; text that is not UTF-8 throws EncodingError.
  static Data bytes(const nlohmann::json& document);

 private:
  std::string path_;
  nlohmann::json object_ = nlohmann::json::object();
};

}  // namespace nb
