#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nb {

struct UserActivity;

// The desktop-search entries of the watchlist and top-signal tickers. So far it knows how its
// entries come back: a chosen entry continues as a user activity naming the entry's
// identifier, "nb.ticker." followed by the ticker.
class SpotlightIndexer {
 public:
  static constexpr std::string_view tickerIdentifierPrefix = "nb.ticker.";

  SpotlightIndexer() = delete;

  // The bundle identifier followed by ".watchlist": the group of the application's entries.
  static std::string domainIdentifier();
  // The ticker of a search-result activity whose entry identifier begins with the prefix;
  // none for another type of activity, a missing or non-text identifier or another prefix.
  static std::optional<std::string> ticker(const UserActivity& activity);
};

}  // namespace nb
