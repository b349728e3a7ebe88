// What one refresh does: the mapping into the shared records, publishing, the cache, the
// shared suite and the log lines, and what each kind of failure leaves behind.
#include <gtest/gtest.h>

#include "Nimbaro/service/APIError.hpp"
#include "Nimbaro/shared/AppGroupContainer.hpp"
#include "Nimbaro/web/UserIdScript.hpp"
#include "PollerFixture.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;
using test::list;
using test::PollerFixture;
using test::signalRow;

// Every test starts inside market hours with the menu bar setting off, so no loop runs and only
// the refreshes a test drives itself happen.
class MenuBarPollerRefreshTest : public testing::Test {
 protected:
  MenuBarPollerRefreshTest() : f(PollerFixture::tuesdayMorning, false) {}

  // Drives one task to its end on the virtual executor.
  void run(Task<void> task) { f.executor.run(std::move(task)); }

  // A response whose summary holds only a total and a label; every other field stays unset.
  static PortfolioSnapshotResponse summary(std::optional<double> total,
                                           std::optional<std::string> label = std::nullopt) {
    PortfolioSnapshotResponse r;
    r.summary = PortfolioSnapshotResponse::Summary{};
    r.summary->totalValue = total;
    r.summary->sourceLabel = std::move(label);
    return r;
  }

  PollerFixture f;
};

// Checks the whole mapping from one answer: the request carries the page's user id with a true
// flag, and the summary fields are copied. The daily change fields, absent from the answer, become
// 0. The update time and lastSync come from the fixture's clock. The snapshot reaches the cache
// and the shared suite, and the log shows the total with two decimals.
TEST_F(MenuBarPollerRefreshTest, APortfolioAnswerBecomesTheSnapshotEverywhere) {
  PortfolioSnapshotResponse full = summary(184230.55, "Interactive Brokers");
  full.summary->totalPnl = 2314.2;
  full.summary->totalReturn = 12.84;
  full.summary->holdingCount = 12;
  full.summary->alpha = 3.1;
  f.service->portfolio.push_back({{}, full, nullptr});
  MenuBarPoller& poller = f.make();
  run(poller.refreshPortfolio());

  ASSERT_EQ(f.service->portfolioRequests.size(), 1u);
  EXPECT_EQ(f.service->portfolioRequests[0], (PortfolioSnapshotRequest{"user_42", true}));
  const PortfolioSnapshot& s = poller.snapshot.get();
  EXPECT_EQ(s.totalValue, 184230.55);
  EXPECT_EQ(s.totalPnl, 2314.2);
  EXPECT_EQ(s.totalReturn, 12.84);
  EXPECT_EQ(s.holdingCount, 12);
  EXPECT_EQ(s.sourceLabel, "Interactive Brokers");
  EXPECT_EQ(s.dailyChange, 0);
  EXPECT_EQ(s.dailyChangePct, 0);
  EXPECT_EQ(s.updatedAt, Date(PollerFixture::tuesdayMorning));
  EXPECT_EQ(poller.lastSync.get(), Date(PollerFixture::tuesdayMorning));
  EXPECT_EQ(f.cache->snapshot, s);
  EXPECT_EQ(AppGroupContainer::read<PortfolioSnapshot>(AppGroupContainer::kPortfolioSnapshotKey,
                                                       *f.suite),
            s);
  EXPECT_EQ(AppGroupContainer::lastSync(*f.suite), Date(PollerFixture::tuesdayMorning));
  EXPECT_EQ(f.log.count("portfolio refreshed: 184230.55"), 1u);
  EXPECT_FALSE(poller.isLoading.get());
}

// An absent summary or field counts as 0, an absent label becomes "Portfolio", and an empty label
// stays empty; each case still counts as a success.
TEST_F(MenuBarPollerRefreshTest, MissingSummaryFieldsCountAsZeroAndStillSucceed) {
  struct Case {
    const char* what;
    PortfolioSnapshotResponse answer;
    double total;
    std::string label;
    const char* line;
  };
  const Case cases[] = {
      {"no summary", PortfolioSnapshotResponse{}, 0, "Portfolio", "portfolio refreshed: 0.00"},
      {"only a total", summary(250), 250, "Portfolio", "portfolio refreshed: 250.00"},
      {"an empty label is kept", summary(1, ""), 1, "", "portfolio refreshed: 1.00"},
  };
  MenuBarPoller& poller = f.make();
  for (const Case& c : cases) {
    // Sets an error before each refresh so that every case checks that a success clears it.
    poller.lastError = "earlier failure";
    f.service->portfolio.push_back({{}, c.answer, nullptr});
    run(poller.refreshPortfolio());
    EXPECT_EQ(poller.snapshot.get().totalValue, c.total) << c.what;
    EXPECT_EQ(poller.snapshot.get().totalPnl, 0) << c.what;
    EXPECT_EQ(poller.snapshot.get().holdingCount, 0) << c.what;
    EXPECT_EQ(poller.snapshot.get().sourceLabel, c.label) << c.what;
    EXPECT_FALSE(poller.lastError.get()) << c.what;
    EXPECT_EQ(f.log.count(c.line), 1u) << c.what;
  }
}

// The first round succeeds for all three pieces and the second fails with 503 for all three.
TEST_F(MenuBarPollerRefreshTest, FailuresKeepTheLastDataAndOnlyThePortfolioReportsThem) {
  MenuBarPoller& poller = f.make();
  f.service->portfolio.push_back({{}, summary(500), nullptr});
  f.service->signals.push_back({{}, std::vector{signalRow("AAPL")}, nullptr});
  f.service->watchlists.push_back({{}, std::vector{list({"AAPL"})}, nullptr});
  run(poller.refreshPortfolio());
  run(poller.refreshSignals());
  run(poller.refreshWatchlist());
  const PortfolioSnapshot stored = poller.snapshot.get();

  auto error = std::make_exception_ptr(APIError::http(503, "down for maintenance"));
  f.service->portfolio.push_back({{}, std::nullopt, error});
  f.service->signals.push_back({{}, std::nullopt, error});
  f.service->watchlists.push_back({{}, std::nullopt, error});
  run(poller.refreshPortfolio());
  run(poller.refreshSignals());
  run(poller.refreshWatchlist());
  // The expected text comes from the error's own description, so the test follows its wording.
  const std::string text = APIError::http(503, "down for maintenance").errorDescription();
  EXPECT_EQ(poller.lastError.get(), text);
  EXPECT_EQ(f.cache->lastError, text);
  // A failure leaves every published record and the stored snapshot as the last success left them.
  EXPECT_EQ(poller.snapshot.get(), stored);
  EXPECT_EQ(poller.topSignals.get().size(), 1u);
  EXPECT_EQ(poller.watchlist.get().size(), 1u);
  EXPECT_EQ(AppGroupContainer::read<PortfolioSnapshot>(AppGroupContainer::kPortfolioSnapshotKey,
                                                       *f.suite),
            stored);
  // All three failures are logged, but only the portfolio's sets lastError and the cache's error.
  EXPECT_EQ(f.log.count("portfolio fetch failed: " + text), 1u);
  EXPECT_EQ(f.log.count("signals fetch failed: " + text), 1u);
  EXPECT_EQ(f.log.count("watchlist fetch failed: " + text), 1u);

  // Signed out: the portfolio error goes away, the cache keeps its text, nothing is logged;
  // the signals call says it did not expect that; the watchlist stays silent.
  auto refused = std::make_exception_ptr(APIError::unauthenticated());
  f.service->portfolio.push_back({{}, std::nullopt, refused});
  f.service->signals.push_back({{}, std::nullopt, refused});
  f.service->watchlists.push_back({{}, std::nullopt, refused});
  // Clearing the log makes the record count below cover only the refused round.
  f.log.clear();
  run(poller.refreshPortfolio());
  run(poller.refreshSignals());
  run(poller.refreshWatchlist());
  EXPECT_FALSE(poller.lastError.get());
  EXPECT_EQ(f.cache->lastError, text);
  // Exactly one line comes from the refused round: the signals one.
  EXPECT_EQ(f.log.records().size(), 1u);
  EXPECT_EQ(f.log.count("signals overlay 401 — not expected"), 1u);
}

// The same answer again is still a good refresh: each piece is published, cached and
// stored again, the snapshot with its new update time, and the shared last-sync time is
// renewed, in the order the glance's readers rely on (published first, stored after).
TEST_F(MenuBarPollerRefreshTest, TheSameAnswerAgainIsPublishedAndStoredAgain) {
  PortfolioSnapshotResponse full = summary(1200.5, "Broker");
  full.summary->holdingCount = 3;
  f.service->portfolioFallback = {{}, full, nullptr};
  f.service->signalsFallback = {{}, std::vector{signalRow("AAPL"), signalRow("NVDA")}, nullptr};
  f.service->watchlistsFallback = {{}, std::vector{list({"AAPL", "TSLA"})}, nullptr};
  MenuBarPoller& poller = f.make();
  auto refreshAll = [&] {
    run(poller.refreshPortfolio());
    run(poller.refreshSignals());
    run(poller.refreshWatchlist());
  };
  refreshAll();
  const std::vector<SignalRow> signals = poller.topSignals.get();
  const std::vector<WatchlistRow> rows = poller.watchlist.get();

  // Marks in the store show whether each record is written again.
  const Data mark = dataFromString("[]");
  auto markAll = [&] {
    for (const char* key : {AppGroupContainer::kPortfolioSnapshotKey,
                            AppGroupContainer::kTopSignalsKey, AppGroupContainer::kWatchlistKey}) {
      f.suite->set(key, mark);
    }
    // lastSync is set an hour back so that its renewal on each turn shows.
    f.suite->set(AppGroupContainer::kLastSyncKey, Date(PollerFixture::tuesdayMorning - 3600));
  };
  auto stored = [&](const char* key) { return f.suite->data(key); };
  // What each publish finds in the store at that moment.
  std::vector<std::string> heard;
  // Records, at the moment a value is published, whether its key still holds the marker.
  auto note = [&](const std::string& what, const char* key) {
    heard.push_back(what + (stored(key) == mark ? " before the write" : " after the write"));
  };
  std::vector<Subscription> watches;
  watches.push_back(poller.snapshot.onChange(
      [&](const auto&) { note("snapshot", AppGroupContainer::kPortfolioSnapshotKey); }));
  // lastError and lastSync belong to the portfolio refresh, so they are checked against the
  // snapshot's key.
  watches.push_back(poller.lastError.onChange(
      [&](const auto&) { note("lastError", AppGroupContainer::kPortfolioSnapshotKey); }));
  watches.push_back(poller.lastSync.onChange(
      [&](const auto&) { note("lastSync", AppGroupContainer::kPortfolioSnapshotKey); }));
  watches.push_back(poller.topSignals.onChange(
      [&](const auto&) { note("topSignals", AppGroupContainer::kTopSignalsKey); }));
  watches.push_back(poller.watchlist.onChange(
      [&](const auto&) { note("watchlist", AppGroupContainer::kWatchlistKey); }));

  for (int turn = 1; turn <= 3; ++turn) {
    markAll();
    heard.clear();
    // Advancing 30 s gives each turn its own time, so the new update time shows; with the loops
    // off, advancing fires no refresh.
    f.executor.advance(30s);
    const Date now(PollerFixture::tuesdayMorning + 30.0 * turn);
    refreshAll();
    // Every observable notifies on every turn, even with an unchanged value or an error that stays
    // empty, and each notifies before its own key is written.
    EXPECT_EQ(heard,
              (std::vector<std::string>{"snapshot before the write", "lastError before the write",
                                        "lastSync before the write", "topSignals before the write",
                                        "watchlist before the write"}))
        << turn;
    EXPECT_EQ(poller.snapshot.get().updatedAt, now) << turn;
    EXPECT_EQ(poller.lastSync.get(), now) << turn;
    EXPECT_EQ(f.cache->snapshot, poller.snapshot.get()) << turn;
    EXPECT_EQ(AppGroupContainer::read<PortfolioSnapshot>(AppGroupContainer::kPortfolioSnapshotKey,
                                                         *f.suite),
              poller.snapshot.get())
        << turn;
    EXPECT_EQ(AppGroupContainer::lastSync(*f.suite), now) << turn;
    EXPECT_EQ(poller.topSignals.get(), signals) << turn;
    EXPECT_EQ(AppGroupContainer::read<std::vector<SignalRow>>(AppGroupContainer::kTopSignalsKey,
                                                              *f.suite),
              signals)
        << turn;
    EXPECT_EQ(poller.watchlist.get(), rows) << turn;
    EXPECT_EQ(AppGroupContainer::read<std::vector<WatchlistRow>>(AppGroupContainer::kWatchlistKey,
                                                                 *f.suite),
              rows)
        << turn;
  }
  // One portfolio success line per refresh: the first refreshAll plus three turns.
  EXPECT_EQ(f.log.count("portfolio refreshed: 1200.50"), 4u);

  // An empty watchlist is published and stored too.
  f.service->watchlistsFallback = {{}, std::vector<WatchlistsResponse::Watchlist>{}, nullptr};
  // Two turns in a row show that a repeated empty watchlist is still published and written each
  // time.
  for (int turn = 1; turn <= 2; ++turn) {
    markAll();
    heard.clear();
    run(poller.refreshWatchlist());
    EXPECT_EQ(heard, (std::vector<std::string>{"watchlist before the write"})) << turn;
    EXPECT_TRUE(poller.watchlist.get().empty()) << turn;
    EXPECT_EQ(AppGroupContainer::read<std::vector<WatchlistRow>>(AppGroupContainer::kWatchlistKey,
                                                                 *f.suite),
              std::vector<WatchlistRow>{})
        << turn;
  }
}

// Nothing of the signed-in user is kept: every portfolio and watchlist refresh reads the id
// from the page anew, so a sign-out or a change of user inside the page shows at once.
TEST_F(MenuBarPollerRefreshTest, EveryRefreshReadsTheUserIdAnew) {
  struct Case {
    const char* what;
    std::function<void(PollerFixture&)> between;
    std::size_t firstPageReads;             // after two portfolio and two watchlist refreshes
    std::optional<std::string> secondUser;  // none: the second round sends nothing
  };
  // Each round reads the first page twice, once for the portfolio and once for the watchlist, so 4
  // in all. Swapping the view leaves the first page with only the first round's 2 reads. After a
  // sign-out the second round sends nothing; after a refusal both calls still go out for the same
  // user.
  const Case cases[] = {
      {"nothing happens", [](PollerFixture&) {}, 4, "user_42"},
      {"another user signs in inside the page, which neither loads nor moves",
       [](PollerFixture& g) { g.userId = JSValue::string("user_7"); }, 4, "user_7"},
      {"the user signs out inside the page", [](PollerFixture& g) { g.userId = JSValue::null(); },
       4, std::nullopt},
      {"the service refuses the session",
       [](PollerFixture& g) {
         // Only the next portfolio call is refused; the watchlist and the later reads are
         // untouched.
         g.service->portfolio.push_back(
             {{}, std::nullopt, std::make_exception_ptr(APIError::unauthenticated())});
       },
       4, "user_42"},
      {"another view is the dashboard",
       [](PollerFixture& g) {
         // The fixture's page is replaced by a fake that always answers another id; the second
         // round reads only this new page and sends its user.
         auto other = FakeWebView::make();
         other->setResponder([](const FakeWebView::Evaluation&) {
           return std::optional<FakeWebView::Answer>(
               FakeWebView::Answer::result(JSValue::string("user_7")));
         });
         g.page = other;
       },
       2, "user_7"},
  };
  for (const Case& c : cases) {
    PollerFixture g(PollerFixture::tuesdayMorning, false);
    const std::shared_ptr<FakeWebView> first = g.page;
    MenuBarPoller& poller = g.make();
    g.executor.run(poller.refreshPortfolio());
    g.executor.run(poller.refreshWatchlist());
    c.between(g);
    g.executor.run(poller.refreshPortfolio());
    g.executor.run(poller.refreshWatchlist());
    EXPECT_EQ(first->evaluations.size(), c.firstPageReads) << c.what;
    // Every script run on the first page is the user id script, whatever the case.
    for (const std::string& script : first->evaluatedScripts()) {
      EXPECT_EQ(script, UserIdScript::source) << c.what;
    }
    // Two calls when the second round has a user, one when it sends nothing.
    const std::size_t calls = c.secondUser ? 2 : 1;
    ASSERT_EQ(g.service->watchlistUsers.size(), calls) << c.what;
    ASSERT_EQ(g.service->portfolioRequests.size(), calls) << c.what;
    if (c.secondUser) {
      EXPECT_EQ(g.service->watchlistUsers.back(), *c.secondUser) << c.what;
      EXPECT_EQ(g.service->portfolioRequests.back().user_id, *c.secondUser) << c.what;
    }
  }
}

// Without a usable user, the portfolio and watchlist send nothing and leave the snapshot empty,
// while the signals still go out once with limit 10. No page means no reads; otherwise each
// skipped refresh still reads the page once. A numeric id counts as no user.
TEST_F(MenuBarPollerRefreshTest, WithoutASignedInUserOnlyTheSignalsAreFetched) {
  struct Case {
    const char* what;
    bool hasPage;
    std::optional<JSValue> userId;
    std::size_t evaluations;
  };
  const Case cases[] = {
      {"no dashboard view", false, JSValue::string("user_42"), 0},
      {"nobody signed in", true, JSValue::null(), 2},
      {"an id that is a number", true, JSValue::number(42), 2},
  };
  for (const Case& c : cases) {
    PollerFixture g(PollerFixture::tuesdayMorning, false);
    g.hasPage = c.hasPage;
    g.userId = c.userId;
    g.service->token.reset();  // signed out: no session token either; the signals go anyway
    MenuBarPoller& poller = g.make();
    std::size_t changes = 0;
    // No change at all means a skipped refresh never touches the loading flag.
    auto watch = poller.isLoading.onChange([&](const bool&) { ++changes; });
    g.executor.run(poller.refreshPortfolio());
    g.executor.run(poller.refreshSignals());
    g.executor.run(poller.refreshWatchlist());
    EXPECT_EQ(changes, 0u) << c.what;
    EXPECT_TRUE(g.service->portfolioRequests.empty()) << c.what;
    EXPECT_TRUE(g.service->watchlistUsers.empty()) << c.what;
    EXPECT_EQ(g.service->signalsLimits, (std::vector<std::int64_t>{10})) << c.what;
    EXPECT_EQ(g.page->evaluations.size(), c.evaluations) << c.what;
    EXPECT_EQ(poller.snapshot.get(), PortfolioSnapshot::empty()) << c.what;
  }
}

TEST_F(MenuBarPollerRefreshTest, SignalRowsWithoutATickerAreSkipped) {
  // A row with only its ticker set, to check the defaults of every other field.
  SignalsOverlayResponse::Row bare;
  bare.t = "MSFT";
  f.service->signals.push_back(
      {{},
       std::vector{signalRow(""), signalRow(std::nullopt), signalRow("AAPL", 7.4), bare},
       nullptr});
  MenuBarPoller& poller = f.make();
  run(poller.refreshSignals());
  // Rows with an empty or absent ticker are dropped, leaving AAPL and MSFT in their order.
  ASSERT_EQ(poller.topSignals.get().size(), 2u);
  const SignalRow& aapl = poller.topSignals.get()[0];
  EXPECT_EQ(aapl.ticker, "AAPL");
  EXPECT_EQ(aapl.companyName, "AAPL Corp.");
  EXPECT_EQ(aapl.signal, "BUY");
  EXPECT_EQ(aapl.score, 7.4);
  // Missing fields become 0 and the signal becomes "Neutral".
  EXPECT_EQ(poller.topSignals.get()[1], (SignalRow{"MSFT", std::nullopt, 0, 0, "Neutral", 0}));
  EXPECT_EQ(f.service->signalsLimits, (std::vector<std::int64_t>{10}));
  EXPECT_EQ(f.cache->topSignals, poller.topSignals.get());
  EXPECT_EQ(
      AppGroupContainer::read<std::vector<SignalRow>>(AppGroupContainer::kTopSignalsKey, *f.suite),
      poller.topSignals.get());
  // A successful signals refresh logs nothing.
  EXPECT_TRUE(f.log.records().empty());
}

// Only the first list is used, cut to its first 8 tickers. Each row takes data from the first
// signal row with exactly the same ticker: "aapl" matches nothing, and of the two AAPL rows the
// one with score 9 wins. MSFT has no signal row, so its signal stays empty.
TEST_F(MenuBarPollerRefreshTest, TheFirstWatchlistIsCutToEightAndEnrichedByExactTicker) {
  f.service->signals.push_back(
      {{}, std::vector{signalRow("AAPL", 9), signalRow("AAPL", 3), signalRow("NVDA", 8)}, nullptr});
  f.service->watchlists.push_back(
      {{},
       std::vector{list({"aapl", "AAPL", "MSFT", "NVDA", "E", "F", "G", "H", "I", "J", "K", "L"}),
                   list({"ZZZ"})},
       nullptr});
  MenuBarPoller& poller = f.make();
  run(poller.refreshSignals());
  run(poller.refreshWatchlist());

  const std::vector<WatchlistRow>& rows = poller.watchlist.get();
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(f.service->watchlistUsers, (std::vector<std::string>{"user_42"}));
  EXPECT_EQ(rows[0], (WatchlistRow{"aapl", std::nullopt, 0, 0, std::nullopt, std::nullopt}));
  EXPECT_EQ(rows[1].ticker, "AAPL");
  EXPECT_EQ(rows[1].score, 9);  // the first of the repeated rows
  EXPECT_EQ(rows[1].signal, "BUY");
  EXPECT_EQ(rows[1].price, 100);
  EXPECT_EQ(rows[2].signal, std::nullopt);
  EXPECT_EQ(rows[3].companyName, "NVDA Corp.");
  EXPECT_EQ(rows[7].ticker, "H");
  EXPECT_EQ(AppGroupContainer::read<std::vector<WatchlistRow>>(AppGroupContainer::kWatchlistKey,
                                                               *f.suite),
            rows);

  // No lists at all: an empty watchlist is published and stored too.
  f.service->watchlists.push_back({{}, std::vector<WatchlistsResponse::Watchlist>{}, nullptr});
  run(poller.refreshWatchlist());
  EXPECT_TRUE(poller.watchlist.get().empty());
  EXPECT_TRUE(
      AppGroupContainer::read<std::vector<WatchlistRow>>(AppGroupContainer::kWatchlistKey, *f.suite)
          ->empty());
}

// Records stored by an earlier run are loaded when the poller is made, before any refresh. A key
// with nothing stored, here the watchlist, starts empty.
TEST_F(MenuBarPollerRefreshTest, StartsFromThePreviousRunsRecords) {
  PortfolioSnapshot stored;
  stored.totalValue = 99;
  stored.sourceLabel = "Broker";
  stored.updatedAt = Date(1000);
  AppGroupContainer::write(stored, AppGroupContainer::kPortfolioSnapshotKey, *f.suite);
  AppGroupContainer::write(std::vector{SignalRow{"AAPL", {}, 1, 2, "BUY", 3}},
                           AppGroupContainer::kTopSignalsKey, *f.suite);
  AppGroupContainer::markSynced(*f.suite);
  MenuBarPoller& poller = f.make();
  EXPECT_EQ(poller.snapshot.get(), stored);
  EXPECT_EQ(poller.topSignals.get().size(), 1u);
  EXPECT_TRUE(poller.watchlist.get().empty());
  // lastSync comes from markSynced, which used the fixture's clock.
  EXPECT_EQ(poller.lastSync.get(), Date(PollerFixture::tuesdayMorning));
  EXPECT_FALSE(poller.lastError.get());

  // A separate fixture with nothing stored starts with an empty snapshot and no last-sync time.
  PollerFixture fresh;
  EXPECT_EQ(fresh.make().snapshot.get(), PortfolioSnapshot::empty());
  EXPECT_FALSE(fresh.poller->lastSync.get());
}

}  // namespace
}  // namespace nb
