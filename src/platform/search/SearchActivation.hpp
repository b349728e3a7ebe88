#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/search/UserActivity.hpp"

namespace nb {

// What the desktop's search asks of the application beyond the results themselves.
struct SearchActivation {
  // The user chose the result with this unique identifier.
  std::function<void(const std::string& uniqueIdentifier)> activateResult;
  // The user asked to see every result in the application itself.
  std::function<void(const std::vector<std::string>& terms)> launchSearch;

  // The activation of an application: a chosen result continues as a search-item activity
  // naming the result's identifier (the identifier exactly as the desktop sent it, for the
  // continuing side to check); asking for every result brings the application forward.
  static SearchActivation continuingActivities(
      std::function<void(const UserActivity&)> continueActivity,
      std::function<void()> showApplication);
};

}  // namespace nb
