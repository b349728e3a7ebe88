#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace nb {

// One top signal, identified by its ticker. Only the company name is optional.
struct SignalRow {
  std::string ticker;
  std::optional<std::string> companyName;
  double price = 0;
  double changePct = 0;  // percentage points: 1.5 means 1.5 %
  std::string signal;    // the service's label, "Neutral" where it gives none
  double score = 0;

  const std::string& id() const { return ticker; }

  // Throws EncodingError for a number that is not finite.
  nlohmann::json toJSON(const std::string& codingPath = "") const;
  // Throws DecodingError when `json` does not have this shape.
  static SignalRow fromJSON(const nlohmann::json& json, const std::string& codingPath = "");

  bool operator==(const SignalRow&) const = default;
};

}  // namespace nb
