#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace nb {

// Body of the PATCH that switches an event alert on or off.
struct EventAlertsPatchRequest {
  std::string id;       // the alert's id, as delivered with the notification
  std::string user_id;  // the signed-in user's id
  bool is_active = false;

  nlohmann::ordered_json toJSON() const;
  bool operator==(const EventAlertsPatchRequest&) const = default;
};

}  // namespace nb
