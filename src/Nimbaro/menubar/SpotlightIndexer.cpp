/*
 * Keeps the desktop search index in step with the poller's watchlist and top signals. start runs a
 * first reindex and subscribes to watchlist changes, reindexing only when the ticker sequence
 * changes. It also begins a loop that reindexes every refreshSeconds. Each reindex clears this
 * app's domain and adds one item per merged ticker. Later tasks hold the indexer only weakly, so
 * it can be destroyed while they are pending, and ticker maps an activity from a search result
 * back to its symbol.
 */
#include "Nimbaro/menubar/SpotlightIndexer.hpp"

#include <any>
#include <cmath>
#include <exception>
#include <map>

#include "Nimbaro/menubar/MenuBarPoller.hpp"
#include "Nimbaro/shared/Log.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/NumberFormatting.hpp"
#include "platform/search/SearchableIndex.hpp"
#include "platform/search/UserActivity.hpp"

namespace nb {

namespace {

// The task that starts the first run keeps the indexer, so it runs even when nothing else
// does any more.
Task<void> reindexStrongly(std::shared_ptr<SpotlightIndexer> indexer) {
  co_await indexer->reindex();
}

}  // namespace

// Built on first use over the shared poller and the default index, and kept for the life of the
// process.
SpotlightIndexer& SpotlightIndexer::shared() {
  static std::shared_ptr<SpotlightIndexer> indexer =
      make(MenuBarPoller::shared(), SearchableIndex::defaultIndex());
  return *indexer;
}

std::shared_ptr<SpotlightIndexer> SpotlightIndexer::make(MenuBarPoller& poller,
                                                         SearchableIndex& index) {
  // The object must be owned by a shared_ptr because start calls shared_from_this and
  // weak_from_this; PrivateTag keeps construction going through here.
  return std::make_shared<SpotlightIndexer>(PrivateTag{}, poller, index);
}

SpotlightIndexer::SpotlightIndexer(PrivateTag, MenuBarPoller& poller, SearchableIndex& index)
    : poller_(poller), index_(index) {}

SpotlightIndexer::~SpotlightIndexer() {
  // Ends the periodic loop; a reindex already running holds its own strong reference and finishes.
  if (refreshTask_) refreshTask_->cancel();
}

std::string SpotlightIndexer::domainIdentifier() {
  return Bundle::main().bundleIdentifier() + ".watchlist";
}

void SpotlightIndexer::start() {
  (void)spawn(reindexStrongly(shared_from_this()));

  std::weak_ptr<SpotlightIndexer> weak = weak_from_this();
  // Shared by every call of the subscription closure and empty at first, so the first notification
  // always triggers a reindex.
  auto last = std::make_shared<std::optional<std::vector<WatchlistRow>>>();
  subscriptions_.push_back(poller_.watchlist.subscribe([weak, last](const auto& rows) {
    // Only the tickers and their order are compared, so a change in price or signal alone waits
    // for the periodic loop.
    if (*last && sameTickers(**last, rows)) return;
    *last = rows;
    (void)spawn(reindexTask(weak));
  }));

  // A second start replaces the handle without stopping the earlier loop.
  refreshTask_ = spawn(refreshLoop(weak));
}

Task<void> SpotlightIndexer::reindexTask(std::weak_ptr<SpotlightIndexer> weak) {
  std::shared_ptr<SpotlightIndexer> self = weak.lock();
  // The indexer is already gone, so there is nothing to reindex.
  if (!self) co_return;
  co_await self->reindex();
}

Task<void> SpotlightIndexer::refreshLoop(std::weak_ptr<SpotlightIndexer> weak) {
  while (true) {
    const bool cancelled = co_await isCancelled();
    if (cancelled) co_return;
    try {
      // The cast drops any fraction of refreshSeconds.
      co_await sleepFor(std::chrono::seconds(static_cast<std::int64_t>(refreshSeconds)));
    } catch (const std::exception&) {
      // A failed sleep is ignored; a cancelled one ends the loop at the check above.
    }
    // Between runs the loop holds the indexer only weakly, so its destruction ends the loop here.
    std::shared_ptr<SpotlightIndexer> self = weak.lock();
    if (!self) co_return;
    co_await self->reindex();
  }
}

Task<void> SpotlightIndexer::reindex() {
  // Both lists are read once, so the items built all come from one state of the poller.
  const std::vector<WatchlistRow> watchlist = poller_.watchlist.get();
  const std::vector<SignalRow> topSignals = poller_.topSignals.get();
  const std::vector<SearchableItem> items =
      makeItems(makePayloads(watchlist, topSignals), Date::now());
  const std::vector<std::string> domains{domainIdentifier()};

  if (items.empty()) {
    try {
      index_.deleteSearchableItems(domains);
    } catch (const std::exception&) {
      // Nothing to index: a failed clearing changes nothing the next run would not redo.
    }
    Log::spotlight().info("cleared spotlight (empty watchlist)");
    co_return;
  }
  try {
    // Clearing first removes tickers that have left both lists since the last run. If the clearing
    // throws, the indexing is skipped and the old items stay until the next run.
    index_.deleteSearchableItems(domains);
    index_.indexSearchableItems(items);
  } catch (const std::exception& e) {
    Log::spotlight().error("indexing for the desktop's search failed: %s", e.what());
    co_return;
  }
  Log::spotlight().info("indexed %ld tickers for the desktop's search",
                        static_cast<long>(items.size()));
}

bool SpotlightIndexer::sameTickers(const std::vector<WatchlistRow>& a,
                                   const std::vector<WatchlistRow>& b) {
  // Order matters: the same tickers in another order count as different.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].ticker != b[i].ticker) return false;
  }
  return true;
}

std::vector<SpotlightIndexer::SymbolPayload> SpotlightIndexer::makePayloads(
    const std::vector<WatchlistRow>& watchlist, const std::vector<SignalRow>& topSignals) {
  std::vector<SymbolPayload> out;
  std::map<std::string, std::size_t> position;
  // The watchlist wins. A repeated watchlist ticker replaces the earlier entry but keeps its first
  // position, and a top-signal ticker already present is skipped. Watchlist [A, B, A'] and signals
  // [B, C] give [A', B, C], sourced Watchlist, Watchlist, Top Signal.
  for (const WatchlistRow& row : watchlist) {
    SymbolPayload p{row.ticker, row.companyName, row.price, row.changePct, row.signal, "Watchlist"};
    if (auto it = position.find(row.ticker); it != position.end()) {
      out[it->second] = std::move(p);
    } else {
      position.emplace(row.ticker, out.size());
      out.push_back(std::move(p));
    }
  }
  for (const SignalRow& row : topSignals) {
    if (position.count(row.ticker)) continue;
    position.emplace(row.ticker, out.size());
    out.push_back(SymbolPayload{row.ticker, row.companyName, row.price, row.changePct, row.signal,
                                "Top Signal"});
  }
  return out;
}

std::vector<SearchableItem> SpotlightIndexer::makeItems(const std::vector<SymbolPayload>& payloads,
                                                        Date now) {
  std::vector<SearchableItem> out;
  out.reserve(payloads.size());
  for (const SymbolPayload& p : payloads) out.push_back(makeItem(p, now));
  return out;
}

SearchableItem SpotlightIndexer::makeItem(const SymbolPayload& p, Date now) {
  SearchableItem item;
  item.title = p.ticker;
  if (p.company) item.title += " — " + *p.company;
  item.contentDescription = contentDescription(p);
  for (const std::optional<std::string>& k :
       {std::optional<std::string>(p.ticker), p.company, std::optional<std::string>("nimbaro"),
        std::optional<std::string>("signal"), std::optional<std::string>("stock"), p.signal}) {
    // Absent or empty keywords are dropped and the rest keep this order.
    if (k && !k->empty()) item.keywords.push_back(*k);
  }
  item.relatedUniqueIdentifier = p.ticker;
  // ticker strips this same prefix to recover the symbol from a search result.
  item.uniqueIdentifier = std::string(tickerIdentifierPrefix) + p.ticker;
  item.domainIdentifier = domainIdentifier();
  item.expirationDate = now.addingTimeInterval(expirySeconds);
  return item;
}

std::string SpotlightIndexer::contentDescription(const SymbolPayload& p) {
  std::vector<std::string> parts;
  if (p.signal && !p.signal->empty()) parts.push_back("Signal: " + *p.signal);
  if (p.price > 0) parts.push_back("$" + NumberFormatting::fixed(p.price, 2));
  // Changes within ±0.01 are left out. A signal "Buy", price 12.5, change 1.234 and source
  // Watchlist give "Signal: Buy · $12.50 · +1.23% · Watchlist"; the source always comes last.
  if (std::fabs(p.changePct) > 0.01) {
    parts.push_back((p.changePct > 0 ? "+" : "") + NumberFormatting::fixed(p.changePct, 2) + "%");
  }
  parts.push_back(p.source);
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += " · ";
    out += parts[i];
  }
  return out;
}

std::optional<std::string> SpotlightIndexer::ticker(const UserActivity& activity) {
  // Only a search-result activity whose identifier is a string starting with the ticker prefix
  // gives a ticker; anything else gives none.
  if (activity.activityType != UserActivity::searchableItemActionType) return std::nullopt;
  auto it = activity.userInfo.find(std::string(UserActivity::searchableItemIdentifierKey));
  if (it == activity.userInfo.end()) return std::nullopt;
  const auto* identifier = std::any_cast<std::string>(&it->second);
  if (!identifier || !identifier->starts_with(tickerIdentifierPrefix)) return std::nullopt;
  return identifier->substr(tickerIdentifierPrefix.size());
}

}  // namespace nb
