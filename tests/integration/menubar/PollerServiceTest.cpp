// The poller against the local service: real libcurl, the records in a real SQLite suite, and
// what bad answers leave behind.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/menubar/MenuBarPoller.hpp"
#include "Nimbaro/menubar/PortfolioSnapshotCache.hpp"
#include "Nimbaro/menubar/SpotlightIndexer.hpp"
#include "Nimbaro/service/APIClient.hpp"
#include "Nimbaro/shared/AppGroupContainer.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/log/Logger.hpp"
#include "platform/net/URLSession.hpp"
#include "platform/search/SearchableIndex.hpp"
#include "platform/web/FakeWebView.hpp"
#include "support/LocalService.hpp"
#include "support/LocalServiceClient.hpp"

namespace nb {
namespace {

// The user the page answers with; the first test expects it in the snapshot request body as
// user_id.
constexpr const char* kUser = "user_2nbTestTrader";

// Each test gets fresh defaults suites and a fresh poller, while one LocalService serves the whole
// suite.
class PollerServiceTest : public testing::Test {
 protected:
  // Started once per suite; each test's constructor resets it, so failure rules and recorded
  // requests do not carry from one test to the next.
  static void SetUpTestSuite() { service = new test::LocalService(); }
  static void TearDownTestSuite() {
    delete service;
    service = nullptr;
  }
  static test::LocalService* service;

  PollerServiceTest() {
    service->reset();
    static int counter = 0;
    // A per-test counter gives unique suite names, e.g. nb.test.pollerservice.3 and
    // nb.test.pollerservice.settings.3, so no stored records leak between tests.
    suite = DefaultsSuite::open("nb.test.pollerservice." + std::to_string(++counter));
    settings = std::make_unique<SettingsStore>(
        DefaultsSuite::open("nb.test.pollerservice.settings." + std::to_string(counter)));
    // Off so the poller does not start refreshing on its own; tests drive refreshes through run(),
    // and one test turns it on to start a refresh.
    settings->menuBarEnabled = false;
    client = test::localServiceClient(*service);
    page = FakeWebView::make();
    // Every script evaluated in the page answers with kUser, so that user id reaches the requests.
    page->setResponder([](const FakeWebView::Evaluation&) {
      return std::optional<FakeWebView::Answer>(
          FakeWebView::Answer::result(JSValue::string(kUser)));
    });
    cache = std::make_unique<PortfolioSnapshotCache>(*suite);
    auto services = MenuBarPoller::Services::forClient(*client, suite);
    // The poller asks for the dashboard view through this factory, which always returns the same
    // page.
    services.dashboardView = [this]() -> std::shared_ptr<WebView> { return page; };
    poller = MenuBarPoller::make(*settings, *cache, std::move(services));
  }
  // The poller goes first, then the executor drains whatever it left queued, before the executor
  // itself is destroyed.
  ~PollerServiceTest() override {
    poller.reset();
    executor.runUntilIdle();
  }

  // Runs the task on the manual executor, bounded at twenty seconds.
  void run(Task<void> task) { executor.run(std::move(task), std::chrono::seconds(20)); }
  // The watchlist refresh comes after the signals, whose values the first test expects the
  // watchlist rows to carry.
  void refreshAll() {
    run(poller->refreshPortfolio());
    run(poller->refreshSignals());
    run(poller->refreshWatchlist());
  }

  ManualExecutor executor;
  ScopedMainExecutor installed{executor};
  LogCapture log;
  std::shared_ptr<DefaultsSuite> suite;
  std::unique_ptr<SettingsStore> settings;
  std::unique_ptr<APIClient> client;
  std::shared_ptr<FakeWebView> page;
  std::unique_ptr<PortfolioSnapshotCache> cache;
  std::shared_ptr<MenuBarPoller> poller;
};
test::LocalService* PollerServiceTest::service = nullptr;

TEST_F(PollerServiceTest, FillsTheGlanceAndTheSharedRecordsFromTheService) {
  refreshAll();
  // The figures below are the ones the local service returns by default.
  const PortfolioSnapshot& s = poller->snapshot.get();
  EXPECT_EQ(s.totalValue, 184230.55);
  EXPECT_EQ(s.holdingCount, 12);
  EXPECT_EQ(s.sourceLabel, "Interactive Brokers");
  EXPECT_FALSE(poller->lastError.get());
  ASSERT_FALSE(poller->topSignals.get().empty());
  EXPECT_LE(poller->topSignals.get().size(), 10u);
  EXPECT_EQ(poller->topSignals.get()[0].ticker, "NVDA");  // highest score first
  const auto& watchlist = poller->watchlist.get();
  ASSERT_EQ(watchlist.size(), 4u);  // the first list only
  EXPECT_EQ(watchlist[0].ticker, "AAPL");
  EXPECT_EQ(watchlist[0].signal, "BUY");  // enriched from the top signals
  // Exactly one such line proves the portfolio was refreshed once with that total.
  EXPECT_EQ(log.count("portfolio refreshed: 184230.55"), 1u);

  // What the widgets will read: a second reader of the same SQLite suite.
  auto reader = DefaultsSuite::open(suite->name());
  // A second handle opened by the same suite name must read back the same snapshot and watchlist,
  // and a last-sync time, from storage.
  EXPECT_EQ(
      AppGroupContainer::read<PortfolioSnapshot>(AppGroupContainer::kPortfolioSnapshotKey, *reader),
      s);
  EXPECT_EQ(
      AppGroupContainer::read<std::vector<WatchlistRow>>(AppGroupContainer::kWatchlistKey, *reader),
      watchlist);
  EXPECT_TRUE(AppGroupContainer::lastSync(*reader));

  // A single snapshot request, whose JSON body names the page's user and asks for the aggregate.
  const auto requests = service->requests("/api/portfolio/snapshot");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(requests[0]["body"].get<std::string>()),
            (nlohmann::json{{"user_id", kUser}, {"aggregate", true}}));
}

// The good data is taken first, then each bad answer must leave it, and the stored bytes,
// untouched.
TEST_F(PollerServiceTest, BadAnswersKeepTheLastGoodDataAndShowTheError) {
  refreshAll();
  const PortfolioSnapshot good = poller->snapshot.get();
  const auto goodSignals = poller->topSignals.get();
  const auto goodWatchlist = poller->watchlist.get();
  const auto stored = suite->data(AppGroupContainer::kPortfolioSnapshotKey);

  struct Case {
    const char* what;
    nlohmann::json rule;
    bool errorShown;
  };
  // A 401 counts as signed out rather than as an error, so no error is shown for it.
  const Case cases[] = {
      {"server error", {{"status", 503}, {"body", "maintenance"}}, true},
      {"not JSON", {{"mode", "not-json"}}, true},
      {"wrong shape", {{"mode", "wrong-shape"}}, true},
      {"signed out", {{"status", 401}}, false},
  };
  // Each case resets the service, fails all three paths with the same rule, and clears lastError
  // so errorShown reflects only this round.
  for (const Case& c : cases) {
    service->reset();
    for (const char* path :
         {"/api/portfolio/snapshot", "/api/data/signals-overlay", "/api/watchlists"}) {
      service->fail(path, c.rule);
    }
    poller->lastError = std::nullopt;
    refreshAll();
    EXPECT_EQ(poller->lastError.get().has_value(), c.errorShown) << c.what;
    EXPECT_EQ(poller->snapshot.get(), good) << c.what;
    EXPECT_EQ(poller->topSignals.get(), goodSignals) << c.what;
    EXPECT_EQ(poller->watchlist.get(), goodWatchlist) << c.what;
    // The stored bytes are compared too, so a bad answer must not rewrite the shared record.
    EXPECT_EQ(suite->data(AppGroupContainer::kPortfolioSnapshotKey), stored) << c.what;
    // Loading must end even when every request fails.
    EXPECT_FALSE(poller->isLoading.get()) << c.what;
  }
  // Across the four cases only the signed-out one logs this, and only once.
  EXPECT_EQ(log.count("signals overlay 401 — not expected"), 1u);
}

// The snapshot request never answers, so enabling the menu bar starts a refresh that stays loading
// until stop() cancels it.
TEST_F(PollerServiceTest, AStopCancelsASlowRefreshWhichReportsIt) {
  service->fail("/api/portfolio/snapshot", {{"mode", "hang"}});
  settings->menuBarEnabled = true;
  executor.runUntilIdle();
  ASSERT_TRUE(executor.runUntil([&] { return poller->isLoading.get(); }));
  poller->stop();
  ASSERT_TRUE(executor.runUntil([&] { return !poller->isLoading.get(); }));
  ASSERT_TRUE(poller->lastError.get());
  EXPECT_EQ(*poller->lastError.get(), APIError::canceled().errorDescription());
  // No good data ever arrived, so the snapshot is still the empty one.
  EXPECT_EQ(poller->snapshot.get(), PortfolioSnapshot::empty());
}

// The user the stand-in dashboard signs in by default, as the page itself names it.
std::string pageDefaultUser() {
  // Reads the page's script from the source tree; a missing file gives an empty script and so no
  // match.
  std::ifstream in(std::string(NB_SOURCE_DIR) + "/tests/fixtures/service/pages/sign-in-standin.js");
  const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::smatch m;
  // Captures the quoted text after params.get("user") ||; no match returns an empty string, which
  // the test rejects.
  const std::regex defaultUser(R"re(params\.get\("user"\) \|\| "([^"]+)")re");
  if (!std::regex_search(script, m, defaultUser)) return "";
  return m[1];
}

TEST_F(PollerServiceTest, TheDefaultPageUsersTickersReachTheDesktopSearch) {
  const std::string user = pageDefaultUser();
  ASSERT_FALSE(user.empty()) << "the stand-in page names no default user";
  page->setResponder([user](const FakeWebView::Evaluation&) {
    return std::optional<FakeWebView::Answer>(FakeWebView::Answer::result(JSValue::string(user)));
  });
  // A separate search suite, so the index starts empty.
  SearchableIndex index(DefaultsSuite::open(suite->name() + ".search"));
  auto indexer = SpotlightIndexer::make(*poller, index);
  // Started and drained before refreshing, so the indexer is already watching when the poller's
  // values change.
  indexer->start();
  executor.runUntilIdle();
  refreshAll();
  executor.runUntilIdle();

  EXPECT_FALSE(poller->watchlist.get().empty());
  std::vector<std::string> found;
  // A search for "nvda" must find exactly one item, that ticker's.
  for (const SearchableItem& item : index.search({"nvda"}, Date::now())) {
    found.push_back(item.uniqueIdentifier);
  }
  EXPECT_EQ(found, std::vector<std::string>{"nb.ticker.NVDA"});
  // Tickers only the top signals hold are offered as well.
  std::size_t topSignalsOnly = 0;
  // Items marked "Top Signal" come from tickers held only by the top signals, not by the
  // watchlist.
  for (const SearchableItem& item : index.items(Date::now())) {
    if (item.contentDescription.ends_with("Top Signal")) ++topSignalsOnly;
  }
  EXPECT_GT(topSignalsOnly, 0u);
}

}  // namespace
}  // namespace nb
