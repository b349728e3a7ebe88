/*
 * Turns a desktop-search continuation back into a ticker. An entry's identifier is the prefix
 * followed by the ticker, and the domain groups entries under the bundle identifier.
 */
#include "Nimbaro/shell/SpotlightIndexer.hpp"

#include <any>

#include "platform/foundation/Bundle.hpp"
#include "platform/search/UserActivity.hpp"

namespace nb {

std::string SpotlightIndexer::domainIdentifier() {
  return Bundle::main().bundleIdentifier() + ".watchlist";
}

std::optional<std::string> SpotlightIndexer::ticker(const UserActivity& activity) {
  if (activity.activityType != UserActivity::searchableItemActionType) return std::nullopt;
  auto it = activity.userInfo.find(std::string(UserActivity::searchableItemIdentifierKey));
  if (it == activity.userInfo.end()) return std::nullopt;
  // A pointer any_cast yields null instead of throwing when the stored value is not a std::string.
  // For example "nb.ticker.XYZ" gives "XYZ".
  const auto* identifier = std::any_cast<std::string>(&it->second);
  if (!identifier || !identifier->starts_with(tickerIdentifierPrefix)) return std::nullopt;
  return identifier->substr(tickerIdentifierPrefix.size());
}

}  // namespace nb
