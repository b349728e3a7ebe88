/*
 * Writes the snapshot body as an ordered JSON object, user_id before aggregate.
 */
#include "Nimbaro/service/PortfolioSnapshotRequest.hpp"

namespace nb {

nlohmann::ordered_json PortfolioSnapshotRequest::toJSON() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["user_id"] = user_id;
  j["aggregate"] = aggregate;
  return j;
}

}  // namespace nb
