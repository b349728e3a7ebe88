#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Date.hpp"

namespace nb {

// The portfolio glance that the application shares with the widgets. Every member is required;
// the JSON form uses the field names as written here.
struct PortfolioSnapshot {
  double totalValue = 0;      // US dollars
  double totalPnl = 0;        // US dollars
  double totalReturn = 0;     // percentage points
  double dailyChange = 0;     // US dollars
  double dailyChangePct = 0;  // percent
  std::int64_t holdingCount = 0;
  std::string sourceLabel;
  Date updatedAt;

  // What is shown before any snapshot was stored: zeros, the label "—" and the distant past.
  static const PortfolioSnapshot& empty();

  // Throws EncodingError for a number that is not finite.
  nlohmann::json toJSON(const std::string& codingPath = "") const;
  // Throws DecodingError when `json` does not have this shape.
  static PortfolioSnapshot fromJSON(const nlohmann::json& json, const std::string& codingPath = "");

  bool operator==(const PortfolioSnapshot&) const = default;
};

}  // namespace nb
