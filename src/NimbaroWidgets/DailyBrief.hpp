#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Date.hpp"

namespace nb {

// The one brief on one ticker that the daily-brief widget shows, stored as JSON data under
// "nbDailyBrief" in the App Group suite by whatever produces briefs (nothing in Nimbaro
// itself). Coded like every shared record: field names as members, ISO-8601 dates.
struct DailyBrief {
  static constexpr const char* kKey = "nbDailyBrief";

  std::string ticker;
  std::optional<std::string> companyName;
  std::string summary;
  std::string signal;
  double score = 0;
  Date generatedAt;

  // Throws EncodingError for a score that is not finite.
  nlohmann::json toJSON(const std::string& codingPath = "") const;
  // Throws DecodingError when `json` does not have this shape.
  static DailyBrief fromJSON(const nlohmann::json& json, const std::string& codingPath = "");

  bool operator==(const DailyBrief&) const = default;
};

}  // namespace nb
