#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace nb {

// Answer of the profile GET.
struct ProfileResponse {
  std::optional<std::string> user_id;
  std::optional<std::string> email;
  std::optional<bool> is_admin;

  // Throws DecodingError when the document does not have this shape.
  static ProfileResponse fromJSON(const nlohmann::json& j);
  bool operator==(const ProfileResponse&) const = default;
};

}  // namespace nb
