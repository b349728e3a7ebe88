// The desktop-search entries of the watchlist and top signals: payloads, items, descriptions,
// the re-index triggers and the way back from a chosen entry.
#include <gtest/gtest.h>

#include "Nimbaro/menubar/SpotlightIndexer.hpp"
#include "PollerFixture.hpp"
#include "platform/search/SearchableIndex.hpp"
#include "platform/search/UserActivity.hpp"
#include "support/RefusedWrites.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;
using Payload = SpotlightIndexer::SymbolPayload;

// Tests SpotlightIndexer. The pure helpers build payloads, descriptions and searchable items from
// watchlist and signal rows, and read a ticker back from a search activity. The run tests attach
// an indexer to a fixture poller made with the menu bar switched off, so the poller stays stopped.
// Each test sets the poller's watchlist and topSignals itself. A SearchableIndex on its own
// defaults suite receives the items. The tests check what triggers a re-index, what ends up
// indexed and what is logged.
WatchlistRow watch(std::string t, double price = 0, std::optional<std::string> company = {}) {
  return WatchlistRow{std::move(t), std::move(company), price, 0, std::nullopt, std::nullopt};
}

TEST(SpotlightIndexerTest, WatchlistRowsComeFirstAndRepeatsAreResolved) {
  // Watchlist tickers take precedence. AAPL's second watchlist row supplies the values (price 2)
  // but keeps the first position, and the AAPL signal is dropped. Of the repeated NVDA signals,
  // only the first is kept.
  const std::vector<WatchlistRow> watchlist{watch("AAPL", 1), watch("MSFT"), watch("AAPL", 2)};
  const std::vector<SignalRow> signals{{"NVDA", "NVIDIA", 10, 1, "Buy", 9},
                                       {"AAPL", {}, 3, 0, "Sell", 1},
                                       {"NVDA", "Other", 11, 2, "Sell", 2}};
  const auto payloads = SpotlightIndexer::makePayloads(watchlist, signals);
  ASSERT_EQ(payloads.size(), 3u);
  EXPECT_EQ(payloads[0], (Payload{"AAPL", {}, 2, 0, std::nullopt, "Watchlist"}));
  EXPECT_EQ(payloads[1].ticker, "MSFT");
  EXPECT_EQ(payloads[2], (Payload{"NVDA", "NVIDIA", 10, 1, "Buy", "Top Signal"}));
}

TEST(SpotlightIndexerTest, DescriptionsJoinWhatIsKnown) {
  struct Case {
    Payload p;
    const char* text;
  };
  // Known parts are joined with " · ". A zero price and an empty or missing signal are left out. A
  // change is shown only above 0.01 in magnitude, so ±0.01 is dropped and 0.011 becomes "+0.01%".
  const Case cases[] = {
      {{"A", {}, 182.5, -1.234, "Buy", "Watchlist"}, "Signal: Buy · $182.50 · -1.23% · Watchlist"},
      {{"A", {}, 0, 0, std::nullopt, "Watchlist"}, "Watchlist"},
      {{"A", {}, 0, 0.01, std::string(""), "Watchlist"}, "Watchlist"},
      {{"A", {}, 0, -0.01, std::nullopt, "Top Signal"}, "Top Signal"},
      {{"A", {}, 0, 0.011, std::nullopt, "Top Signal"}, "+0.01% · Top Signal"},
  };
  for (const Case& c : cases) EXPECT_EQ(SpotlightIndexer::contentDescription(c.p), c.text);
}

TEST(SpotlightIndexerTest, ItemsCarryTheTickerAndExpireInThirtyDays) {
  const Date now(1000);
  SearchableItem item =
      SpotlightIndexer::makeItem({"NVDA", "NVIDIA Corp.", 1, 0, "Buy", "Top Signal"}, now);
  // The identifier is the ticker with a "nb.ticker." prefix. 2,592,000 seconds is thirty days of
  // 86,400 seconds.
  EXPECT_EQ(item.uniqueIdentifier, "nb.ticker.NVDA");
  EXPECT_EQ(item.title, "NVDA — NVIDIA Corp.");
  EXPECT_EQ(item.keywords, (std::vector<std::string>{"NVDA", "NVIDIA Corp.", "nimbaro", "signal",
                                                     "stock", "Buy"}));
  EXPECT_EQ(item.relatedUniqueIdentifier, "NVDA");
  EXPECT_EQ(item.domainIdentifier, SpotlightIndexer::domainIdentifier());
  EXPECT_EQ(item.expirationDate, Date(1000 + 2'592'000));

  // Without a company, the title is just the ticker and the keywords lose both the company and the
  // signal. An empty company still adds " — ".
  item = SpotlightIndexer::makeItem({"MSFT", {}, 0, 0, std::nullopt, "Watchlist"}, now);
  EXPECT_EQ(item.title, "MSFT");
  EXPECT_EQ(item.keywords, (std::vector<std::string>{"MSFT", "nimbaro", "signal", "stock"}));
  item = SpotlightIndexer::makeItem({"X", std::string(""), 0, 0, std::nullopt, "Watchlist"}, now);
  EXPECT_EQ(item.title, "X — ");
}

TEST(SpotlightIndexerTest, TheTickerComesBackFromASearchActivity) {
  auto activity = [](std::string type, std::optional<std::any> id) {
    UserActivity a;
    a.activityType = std::move(type);
    if (id) a.userInfo[std::string(UserActivity::searchableItemIdentifierKey)] = *id;
    return a;
  };
  const std::string type(UserActivity::searchableItemActionType);
  // A ticker comes back only when the activity type matches and the identifier is a string
  // starting with "nb.ticker.". The bare prefix gives an empty ticker. A non-string identifier
  // such as 42 gives none.
  EXPECT_EQ(SpotlightIndexer::ticker(activity(type, std::string("nb.ticker.AAPL"))), "AAPL");
  EXPECT_EQ(SpotlightIndexer::ticker(activity(type, std::string("ticker.AAPL"))), std::nullopt);
  EXPECT_EQ(SpotlightIndexer::ticker(activity("other", std::string("nb.ticker.AAPL"))),
            std::nullopt);
  EXPECT_EQ(SpotlightIndexer::ticker(activity(type, std::string("nb.ticker."))), "");
  EXPECT_EQ(SpotlightIndexer::ticker(activity(type, 42)), std::nullopt);
  EXPECT_EQ(SpotlightIndexer::ticker(activity(type, std::nullopt)), std::nullopt);
}

class SpotlightIndexerRunTest : public testing::Test {
 protected:
  // Each test gets a new suite name, so its index starts empty and refuseWrites can target exactly
  // this suite.
  SpotlightIndexerRunTest() : f(test::PollerFixture::tuesdayMorning, false) {
    static int counter = 0;
    suiteName = "nb.test.spotlight." + std::to_string(++counter);
    index = std::make_unique<SearchableIndex>(DefaultsSuite::open(suiteName));
    f.make();
  }
  ~SpotlightIndexerRunTest() override {
    // The indexer is released first, then the jobs still queued are run, all before the fixture
    // tears down its poller.
    indexer.reset();
    f.executor.runUntilIdle();
  }

  std::vector<std::string> indexed() const {
    std::vector<std::string> ids;
    for (const auto& i : index->items(Date::now())) ids.push_back(i.uniqueIdentifier);
    return ids;
  }

  test::PollerFixture f;
  std::string suiteName;
  std::unique_ptr<SearchableIndex> index;
  std::shared_ptr<SpotlightIndexer> indexer;
};

TEST_F(SpotlightIndexerRunTest, ReindexesOnStartOnTickerChangesAndEverySixHours) {
  f.poller->watchlist = std::vector{watch("AAPL"), watch("MSFT")};
  f.poller->topSignals = std::vector<SignalRow>{{"NVDA", {}, 1, 1, "Buy", 1}};
  indexer = SpotlightIndexer::make(*f.poller, *index);
  indexer->start();
  f.executor.runUntilIdle();
  EXPECT_EQ(f.log.count("indexed 3 tickers for the desktop's search"), 2u);  // its own run and the first value
  EXPECT_EQ(indexed(),
            (std::vector<std::string>{"nb.ticker.AAPL", "nb.ticker.MSFT", "nb.ticker.NVDA"}));

  f.poller->watchlist = std::vector{watch("AAPL", 5), watch("MSFT", 6)};  // prices alone
  // Emptying the signals also starts no run. The run after the reorder reads them, and so indexes
  // only two tickers.
  f.poller->topSignals = std::vector<SignalRow>{};
  f.executor.runUntilIdle();
  EXPECT_EQ(f.log.countContaining("indexed"), 2u);

  // A change in order alone triggers a run, and the index keeps the new order.
  f.poller->watchlist = std::vector{watch("MSFT"), watch("AAPL")};  // reordered
  f.executor.runUntilIdle();
  EXPECT_EQ(f.log.count("indexed 2 tickers for the desktop's search"), 1u);
  EXPECT_EQ(indexed(), (std::vector<std::string>{"nb.ticker.MSFT", "nb.ticker.AAPL"}));

  f.poller->watchlist = std::vector<WatchlistRow>{};
  f.executor.runUntilIdle();
  // An empty watchlist clears the index instead of indexing nothing.
  EXPECT_EQ(f.log.count("cleared spotlight (empty watchlist)"), 1u);
  EXPECT_TRUE(indexed().empty());

  f.poller->watchlist = std::vector{watch("TSLA")};
  f.executor.runUntilIdle();
  f.log.clear();
  // One second short of six hours of virtual time, nothing at all is logged. At six hours a run
  // indexes the one current ticker.
  f.executor.advance(6h - 1s);
  EXPECT_EQ(f.log.records().size(), 0u);
  f.executor.advance(1s);
  EXPECT_EQ(f.log.count("indexed 1 tickers for the desktop's search"), 1u);
}

TEST_F(SpotlightIndexerRunTest, ARunReplacesOnlyItsOwnDomain) {
  SearchableItem other;
  other.uniqueIdentifier = "other.1";
  other.domainIdentifier = "other.domain";
  other.title = "Other";
  // An item in another domain is written first. A run must leave it in place and add its own items
  // after it.
  index->indexSearchableItems({other});
  f.poller->watchlist = std::vector{watch("AAPL")};
  indexer = SpotlightIndexer::make(*f.poller, *index);
  f.executor.run(indexer->reindex());
  EXPECT_EQ(indexed(), (std::vector<std::string>{"other.1", "nb.ticker.AAPL"}));
}

TEST_F(SpotlightIndexerRunTest, AnIndexThatCannotBeWrittenIsLoggedAsAFailure) {
  f.poller->watchlist = std::vector{watch("AAPL"), watch("MSFT")};
  indexer = SpotlightIndexer::make(*f.poller, *index);
  // refuseWrites makes writes to this suite fail. The run logs one failure line in the "spotlight"
  // category at Error level, logs no "indexed" line, and leaves the index empty.
  test::refuseWrites(suiteName);
  f.executor.run(indexer->reindex());
  const std::string failure = "indexing for the desktop's search failed: the search index cannot be written";
  EXPECT_EQ(f.log.count(failure), 1u);
  for (const LogRecord& r : f.log.records()) {
    if (r.message == failure) {
      EXPECT_EQ(r.category, "spotlight");
      EXPECT_EQ(r.level, LogLevel::Error);
    }
  }
  EXPECT_EQ(f.log.countContaining("indexed"), 0u);
  EXPECT_TRUE(indexed().empty());

  // With nothing to index, a failed clearing is not worth a failure line.
  f.poller->watchlist = std::vector<WatchlistRow>{};
  // Even with writes still refused, clearing logs its usual line, and the failure count stays at
  // one.
  f.executor.run(indexer->reindex());
  EXPECT_EQ(f.log.count("cleared spotlight (empty watchlist)"), 1u);
  EXPECT_EQ(f.log.countContaining("indexing for the desktop's search failed"), 1u);
}

}  // namespace
}  // namespace nb
