#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace nb {

// Body of the portfolio-snapshot POST.
struct PortfolioSnapshotRequest {
  std::string user_id;
  bool aggregate = false;

  nlohmann::ordered_json toJSON() const;
  bool operator==(const PortfolioSnapshotRequest&) const = default;
};

}  // namespace nb
