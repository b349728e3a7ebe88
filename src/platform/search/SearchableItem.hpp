#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Date.hpp"

namespace nb {

// One entry the application offers to the desktop's search.
struct SearchableItem {
  std::string uniqueIdentifier;
  std::string domainIdentifier;
  std::string title;
  std::string contentDescription;
  std::vector<std::string> keywords;
  std::optional<std::string> relatedUniqueIdentifier;
  // A freedesktop icon name shown beside the result; none: the application's icon.
  std::optional<std::string> iconName;
  // The entry leaves the results after this time.
  std::optional<Date> expirationDate;

  nlohmann::json toJSON() const;
  // Throws std::invalid_argument when `json` is not an item.
  static SearchableItem fromJSON(const nlohmann::json& json);

  bool operator==(const SearchableItem&) const = default;
};

}  // namespace nb
