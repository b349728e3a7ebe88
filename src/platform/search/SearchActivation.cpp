/*
 * Builds a SearchActivation from two plain callbacks. Choosing a result becomes a search-item
 * UserActivity that carries the identifier, and asking for all results brings the application
 * forward. Each callback is moved into its lambda and checked when it is called, so an empty
 * callback makes that request do nothing.
 */
#include "platform/search/SearchActivation.hpp"

#include <utility>

namespace nb {

SearchActivation SearchActivation::continuingActivities(
    std::function<void(const UserActivity&)> continueActivity,
    std::function<void()> showApplication) {
  SearchActivation activation;
  activation.activateResult = [continueActivity =
                                   std::move(continueActivity)](const std::string& identifier) {
    UserActivity activity;
    activity.activityType = std::string(UserActivity::searchableItemActionType);
    activity.userInfo[std::string(UserActivity::searchableItemIdentifierKey)] = identifier;
    if (continueActivity) continueActivity(activity);
  };
  activation.launchSearch = [showApplication =
                                 std::move(showApplication)](const std::vector<std::string>&) {
    if (showApplication) showApplication();
  };
  return activation;
}

}  // namespace nb
