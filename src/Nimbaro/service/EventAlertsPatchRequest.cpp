/*
 * Serializes the PATCH body with its keys in the fixed order id, user_id, is_active.
 */
#include "Nimbaro/service/EventAlertsPatchRequest.hpp"

namespace nb {

nlohmann::ordered_json EventAlertsPatchRequest::toJSON() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["id"] = id;
  j["user_id"] = user_id;
  j["is_active"] = is_active;
  return j;
}

}  // namespace nb
