#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Nimbaro/shared/SignalRow.hpp"
#include "Nimbaro/shared/WatchlistRow.hpp"
#include "platform/async/Task.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Published.hpp"
#include "platform/search/SearchableItem.hpp"

namespace nb {

class MenuBarPoller;
class SearchableIndex;
struct UserActivity;

// Puts one desktop-search entry in the application's search index for every ticker of the
// watchlist and of the top signals the poller holds, so typing a ticker or a company name in
// the desktop's search shows it with its signal, price and change. Choosing an entry comes
// back as a user activity naming the entry's identifier, "nb.ticker." followed by the ticker.
// Main thread only.
class SpotlightIndexer : public std::enable_shared_from_this<SpotlightIndexer> {
 public:
  static constexpr std::string_view tickerIdentifierPrefix = "nb.ticker.";
  static constexpr double refreshSeconds = 21'600;    // six hours
  static constexpr double expirySeconds = 2'592'000;  // thirty days

  // One ticker to index.
  struct SymbolPayload {
    std::string ticker;
    std::optional<std::string> company;
    double price = 0;
    double changePct = 0;
    std::optional<std::string> signal;
    std::string source;  // "Watchlist" or "Top Signal"
    bool operator==(const SymbolPayload&) const = default;
  };

  // On MenuBarPoller::shared() and the application's search index; made on first use.
  static SpotlightIndexer& shared();
  static std::shared_ptr<SpotlightIndexer> make(MenuBarPoller& poller, SearchableIndex& index);

  struct PrivateTag {};
  SpotlightIndexer(PrivateTag, MenuBarPoller& poller, SearchableIndex& index);
  ~SpotlightIndexer();

  // The bundle identifier followed by ".watchlist": the domain of every entry written here.
  static std::string domainIdentifier();

  // Indexes once at once, again whenever the watchlist's tickers change, and every six hours.
  // No guard of its own against a second call.
  void start();
  // Rebuilds every entry of the domain from the poller's rows at this moment.
  Task<void> reindex();

  // The ticker of a search-result activity whose entry identifier begins with the prefix;
  // none for another type of activity, a missing or non-text identifier or another prefix.
  static std::optional<std::string> ticker(const UserActivity& activity);

  static bool sameTickers(const std::vector<WatchlistRow>& a, const std::vector<WatchlistRow>& b);
  // Watchlist rows first (a later repeat replaces an earlier one), then top signals whose
  // ticker is not there yet; in that order.
  static std::vector<SymbolPayload> makePayloads(const std::vector<WatchlistRow>& watchlist,
                                                 const std::vector<SignalRow>& topSignals);
  static std::vector<SearchableItem> makeItems(const std::vector<SymbolPayload>& payloads,
                                               Date now);
  static SearchableItem makeItem(const SymbolPayload& payload, Date now);
  static std::string contentDescription(const SymbolPayload& payload);

 private:
  static Task<void> reindexTask(std::weak_ptr<SpotlightIndexer> weak);
  static Task<void> refreshLoop(std::weak_ptr<SpotlightIndexer> weak);

  MenuBarPoller& poller_;
  SearchableIndex& index_;
  std::vector<Subscription> subscriptions_;
  std::optional<TaskHandle> refreshTask_;
};

}  // namespace nb
