#pragma once

#include <any>
#include <map>
#include <string>
#include <string_view>

namespace nb {

// Something the user was doing that another part of the desktop hands back to the application
// to continue, such as choosing one of its entries in the desktop's search results.
struct UserActivity {
  // The type of an activity that continues a search result; its userInfo holds the result's
  // identifier (a std::string) under searchableItemIdentifierKey.
  static constexpr std::string_view searchableItemActionType = "nb.search.item";
  static constexpr std::string_view searchableItemIdentifierKey = "nb.search.item.identifier";

  std::string activityType;
  std::map<std::string, std::any> userInfo;
};

}  // namespace nb
