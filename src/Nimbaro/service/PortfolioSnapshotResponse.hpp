#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace nb {

class WireReader;

// Answer of the portfolio-snapshot POST.
struct PortfolioSnapshotResponse {
  struct Summary {
    std::optional<double> totalValue;
    std::optional<double> totalPnl;
    std::optional<double> totalReturn;  // percentage points
    std::optional<double> alpha;
    std::optional<std::int64_t> holdingCount;
    std::optional<std::string> sourceLabel;

    static Summary read(const WireReader& r);
    bool operator==(const Summary&) const = default;
  };

  std::optional<Summary> summary;

  // Throws DecodingError when the document does not have this shape.
  static PortfolioSnapshotResponse fromJSON(const nlohmann::json& j);
  bool operator==(const PortfolioSnapshotResponse&) const = default;
};

}  // namespace nb
