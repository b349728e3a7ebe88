#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace nb {

// One watchlist ticker, identified by its ticker. Signal and score are optional here, unlike
// in SignalRow; the member names are the same.
struct WatchlistRow {
  std::string ticker;
  std::optional<std::string> companyName;
  double price = 0;
  double changePct = 0;  // percentage points
  std::optional<std::string> signal;
  std::optional<double> score;

  const std::string& id() const { return ticker; }

  // Throws EncodingError for a number that is not finite.
  nlohmann::json toJSON(const std::string& codingPath = "") const;
  // Throws DecodingError when `json` does not have this shape.
  static WatchlistRow fromJSON(const nlohmann::json& json, const std::string& codingPath = "");

  bool operator==(const WatchlistRow&) const = default;
};

}  // namespace nb
