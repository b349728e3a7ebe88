// The poller's loops on the virtual clock: intervals in and out of market hours, fixed
// intervals, stops during a sleep, restarts and the market-hours rule itself.
#include <gtest/gtest.h>

#include "Nimbaro/service/APIError.hpp"
#include "PollerFixture.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;
using test::PollerFixture;

struct Counts {
  std::size_t portfolio, signals, watchlist;
  bool operator==(const Counts&) const = default;
};

Counts counts(const PollerFixture& f) {
  return {f.service->portfolioRequests.size(), f.service->signalsLimits.size(),
          f.service->watchlistUsers.size()};
}

void PrintTo(const Counts& c, std::ostream* os) {
  *os << "{" << c.portfolio << ", " << c.signals << ", " << c.watchlist << "}";
}

TEST(MenuBarPollerMarketHoursTest, JudgesTheNewYorkWallClock) {
  struct Case {
    const char* what;
    double utc;
    bool open;
  };
  const Case cases[] = {
      {"Tue 09:29 EST", 1772548140, false},
      {"Tue 09:30 EST", 1772548200, true},
      {"Tue 15:59 EST", 1772571540, true},
      {"Tue 15:59:30 EST (seconds ignored)", 1772571570, true},
      {"Tue 16:00 EST", 1772571600, false},
      {"Sat 10:00", 1772895600, false},
      {"Sun 11:00, the day clocks go forward", 1772982000, false},
      {"Mon 09:29 EDT after the change", 1773062940, false},
      {"Mon 09:30 EDT (13:30 UTC)", 1773063000, true},
      {"Mon 15:59 EDT", 1773086340, true},
      {"Mon 16:00 EDT (20:00 UTC)", 1773086400, false},
      {"Fri 08:30 EST (13:30 UTC, still winter time)", 1772803800, false},
      {"Fri 09:30 EST (14:30 UTC)", 1772807400, true},
      {"Wed 14:30 UTC in January", 1768401000, true},
      {"Fri 20:59 UTC in July", 1784321940, false},
      {"Fri 19:59 UTC in July", 1784318340, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MenuBarPoller::isMarketHours(Date(c.utc)), c.open) << c.what;
  }
}

TEST(MenuBarPollerIntervalsTest, FollowTheFixedIntervalOrTheMarket) {
  struct Case {
    std::int64_t override;
    bool market;
    std::uint64_t portfolio, signals;
  };
  const Case cases[] = {
      {0, true, 30, 60},     {0, false, 300, 300},   {-5, true, 30, 60},
      {30, false, 30, 60},   {30, true, 30, 60},     {120, true, 120, 120},
      {300, false, 300, 300}, {45, true, 45, 60},
      // Beyond what a nanosecond count can hold: cut, never a crash.
      {INT64_MAX, true, MenuBarPoller::maximumIntervalSeconds,
       MenuBarPoller::maximumIntervalSeconds},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MenuBarPoller::portfolioIntervalSeconds(c.override, c.market), c.portfolio)
        << c.override << " " << c.market;
    EXPECT_EQ(MenuBarPoller::signalsIntervalSeconds(c.override, c.market), c.signals)
        << c.override << " " << c.market;
  }
  EXPECT_EQ(MenuBarPoller::watchlistIntervalSeconds, 300u);
}

TEST(MenuBarPollerLoopsTest, RefreshAtOnceThenSleepTheMarketHoursIntervals) {
  PollerFixture f;  // Tuesday 10:00 in New York
  f.make();
  f.executor.runUntilIdle();
  EXPECT_TRUE(f.poller->isRunning());
  EXPECT_EQ(counts(f), (Counts{1, 1, 1}));
  f.executor.advance(29s);
  EXPECT_EQ(counts(f), (Counts{1, 1, 1}));
  f.executor.advance(1s);
  EXPECT_EQ(counts(f), (Counts{2, 1, 1}));
  f.executor.advance(30s);
  EXPECT_EQ(counts(f), (Counts{3, 2, 1}));
  f.executor.advance(240s);  // 300 s after the start
  EXPECT_EQ(counts(f), (Counts{11, 6, 2}));
  EXPECT_EQ(f.log.count("poller starting"), 1u);
}

TEST(MenuBarPollerLoopsTest, TheSignalsCallWaitsForTheSessionToken) {
  PollerFixture f;  // Tuesday 10:00 in New York: signals every 60 s
  f.service->token.reset();
  f.make();
  f.executor.runUntilIdle();
  // No token yet: nothing goes out; the loop looks again after 2, 4, 8, ... seconds.
  EXPECT_EQ(counts(f).signals, 0u);
  EXPECT_EQ(f.service->tokenAsks, 1u);
  f.executor.advance(2s);
  EXPECT_EQ(f.service->tokenAsks, 2u);
  f.executor.advance(4s);
  EXPECT_EQ(f.service->tokenAsks, 3u);
  f.executor.advance(7s);
  EXPECT_EQ(f.service->tokenAsks, 3u);
  EXPECT_EQ(counts(f).signals, 0u);
  // The page signs in: the next look sends the call, then the usual minute follows.
  f.service->token = "session-token";
  f.executor.advance(1s);
  EXPECT_EQ(counts(f).signals, 1u);
  f.executor.advance(59s);
  EXPECT_EQ(counts(f).signals, 1u);
  f.executor.advance(1s);
  EXPECT_EQ(counts(f).signals, 2u);
  EXPECT_EQ(f.log.count("signals overlay 401 — not expected"), 0u);

  // Signed out for long: the looks slow down to the interval itself.
  f.service->token.reset();
  f.executor.advance(60s);
  const std::size_t asks = f.service->tokenAsks;
  f.executor.advance(600s);
  EXPECT_LE(f.service->tokenAsks - asks, 2u + 4u + 10u);
  EXPECT_EQ(counts(f).signals, 2u);
}

TEST(MenuBarPollerLoopsTest, RefusedPortfolioRefreshesBackOff) {
  PollerFixture f;  // Tuesday 10:00 in New York: portfolio every 30 s
  f.service->portfolioFallback = {
      {}, std::nullopt, std::make_exception_ptr(APIError::unauthenticated())};
  f.make();
  f.executor.runUntilIdle();
  // Refused at 0, then after 30, 60, 120, 240, 480, 960 s, and then every 1800 s at most.
  const int sleeps[] = {30, 60, 120, 240, 480, 960, 1800, 1800};
  std::size_t expected = 1;
  for (int seconds : sleeps) {
    EXPECT_EQ(counts(f).portfolio, expected) << seconds;
    f.executor.advance(std::chrono::seconds(seconds - 1));
    EXPECT_EQ(counts(f).portfolio, expected) << seconds;
    f.executor.advance(1s);
    ++expected;
  }
  EXPECT_EQ(f.log.count("portfolio fetch refused: not signed in (401/403)"), expected);
  EXPECT_EQ(f.log.count("portfolio refresh failed 3 times in a row: next try in 120 s"), 1u);

  // One good answer brings the usual interval back.
  f.service->portfolioFallback = {{}, PortfolioSnapshotResponse{}, nullptr};
  f.executor.advance(1800s);
  const std::size_t good = counts(f).portfolio;
  f.executor.advance(30s);
  EXPECT_EQ(counts(f).portfolio, good + 1);
  EXPECT_FALSE(f.poller->lastError.get());
}

TEST(MenuBarPollerLoopsTest, OtherPortfolioFailuresBackOffToo) {
  EXPECT_EQ(MenuBarPoller::backoffSeconds(30, 0), 30u);
  EXPECT_EQ(MenuBarPoller::backoffSeconds(30, 1), 30u);
  EXPECT_EQ(MenuBarPoller::backoffSeconds(30, 2), 60u);
  EXPECT_EQ(MenuBarPoller::backoffSeconds(300, 4), 1800u);
  EXPECT_EQ(MenuBarPoller::backoffSeconds(300, 1000), 1800u);
  // A fixed interval longer than the ceiling is never shortened.
  EXPECT_EQ(MenuBarPoller::backoffSeconds(7200, 5), 7200u);
  PollerFixture f;
  f.service->portfolioFallback = {
      {}, std::nullopt, std::make_exception_ptr(APIError::http(503, "down"))};
  f.make();
  f.executor.runUntilIdle();
  f.executor.advance(30s + 60s + 119s);
  EXPECT_EQ(counts(f).portfolio, 3u);
  f.executor.advance(1s);
  EXPECT_EQ(counts(f).portfolio, 4u);
}

TEST(MenuBarPollerLoopsTest, SleepFiveMinutesOnAWeekendAndOverTheClockChange) {
  PollerFixture f(1772982000);  // Sunday 8 March 2026, 11:00 in New York
  f.make();
  f.executor.runUntilIdle();
  f.executor.advance(299s);
  EXPECT_EQ(counts(f), (Counts{1, 1, 1}));
  f.executor.advance(1s);
  EXPECT_EQ(counts(f), (Counts{2, 2, 2}));
}

TEST(MenuBarPollerLoopsTest, JudgeTheMarketAfterEachRefreshEnds) {
  // 15:59 in New York: the first sleep is short, the one after 16:00 is long.
  PollerFixture f(1772571540);
  f.make();
  f.executor.runUntilIdle();
  f.executor.advance(30s);  // 15:59:30: still open
  EXPECT_EQ(counts(f).portfolio, 2u);
  f.executor.advance(30s);  // 16:00:00
  EXPECT_EQ(counts(f).portfolio, 3u);
  f.executor.advance(299s);
  EXPECT_EQ(counts(f).portfolio, 3u);
  f.executor.advance(1s);
  EXPECT_EQ(counts(f).portfolio, 4u);
}

TEST(MenuBarPollerLoopsTest, AFixedIntervalIsReadAfterTheCurrentSleep) {
  PollerFixture f(1772895600);  // Saturday: automatic means 300 s
  f.settings->menuBarPollSecondsOverride = 30;
  f.make();
  f.executor.runUntilIdle();
  f.executor.advance(30s);
  EXPECT_EQ(counts(f), (Counts{2, 1, 1}));
  f.executor.advance(30s);
  EXPECT_EQ(counts(f), (Counts{3, 2, 1}));

  f.settings->menuBarPollSecondsOverride = 120;  // during the sleeps
  f.executor.advance(30s);                       // the portfolio sleep under way was 30 s
  EXPECT_EQ(counts(f), (Counts{4, 2, 1}));
  f.executor.advance(30s);  // the signals sleep under way was 60 s; now 120 s each
  EXPECT_EQ(counts(f), (Counts{4, 3, 1}));
  f.executor.advance(90s);
  EXPECT_EQ(counts(f), (Counts{5, 3, 1}));
}

TEST(MenuBarPollerLoopsTest, StopEndsSleepingLoopsAndStartingAgainRefreshesAtOnce) {
  PollerFixture f;
  MenuBarPoller& poller = f.make();
  f.executor.runUntilIdle();
  poller.start();  // already running: one set of loops
  f.executor.runUntilIdle();
  EXPECT_EQ(counts(f), (Counts{1, 1, 1}));

  f.settings->menuBarEnabled = false;
  f.executor.runUntilIdle();
  EXPECT_FALSE(poller.isRunning());
  EXPECT_EQ(f.executor.pendingTimers(), 0u);  // every sleep ended with the stop
  f.executor.advance(600s);
  EXPECT_EQ(counts(f), (Counts{1, 1, 1}));
  poller.stop();
  EXPECT_EQ(f.log.count("poller stopping"), 1u);

  poller.start();  // the switch is off: nothing
  f.executor.runUntilIdle();
  EXPECT_EQ(counts(f), (Counts{1, 1, 1}));

  f.settings->menuBarEnabled = true;
  f.executor.runUntilIdle();
  EXPECT_EQ(counts(f), (Counts{2, 2, 2}));
  EXPECT_EQ(f.log.count("poller starting"), 2u);
}

TEST(MenuBarPollerLoopsTest, AStopDuringARefreshLetsItFinishAndEndsTheLoop) {
  PollerFixture f;
  f.service->portfolio.push_back({10s, PortfolioSnapshotResponse{}, nullptr});
  MenuBarPoller& poller = f.make();
  f.executor.runUntilIdle();
  EXPECT_TRUE(poller.isLoading.get());
  poller.stop();
  f.executor.runUntilIdle();
  // The fake's wait fails on the cancellation; the refresh reports it like any failure.
  EXPECT_FALSE(poller.isLoading.get());
  EXPECT_TRUE(poller.lastError.get().has_value());
  f.executor.advance(600s);
  EXPECT_EQ(counts(f).portfolio, 1u);
}

TEST(MenuBarPollerLoopsTest, RefreshNowRefreshesEachPieceOnceEvenWhenStopped) {
  PollerFixture f(PollerFixture::tuesdayMorning, false);
  MenuBarPoller& poller = f.make();
  f.executor.runUntilIdle();
  EXPECT_FALSE(poller.isRunning());
  poller.refreshNow();
  f.executor.runUntilIdle();
  EXPECT_EQ(counts(f), (Counts{1, 1, 1}));
  f.executor.advance(600s);
  EXPECT_EQ(counts(f), (Counts{1, 1, 1}));
}

TEST(MenuBarPollerLoopsTest, OverlappingRefreshesPublishInTheOrderTheAnswersArrive) {
  PollerFixture f(PollerFixture::tuesdayMorning, false);
  auto answer = [](double total) {
    PortfolioSnapshotResponse r;
    r.summary = PortfolioSnapshotResponse::Summary{};
    r.summary->totalValue = total;
    return r;
  };
  // The first refresh is slow, the second fast: the slow, older answer lands last and wins.
  f.service->portfolio.push_back({20s, answer(1000), nullptr});
  f.service->portfolio.push_back({5s, answer(2000), nullptr});
  MenuBarPoller& poller = f.make();
  std::vector<double> published;
  std::vector<bool> loading;
  auto s1 = poller.snapshot.onChange([&](const PortfolioSnapshot& p) {
    published.push_back(p.totalValue);
  });
  auto s2 = poller.isLoading.onChange([&](const bool& b) { loading.push_back(b); });
  poller.refreshNow();
  poller.refreshNow();
  f.executor.runUntilIdle();
  f.executor.advance(5s);
  EXPECT_EQ(published, (std::vector<double>{2000}));
  EXPECT_FALSE(poller.isLoading.get());  // false while the other still waits
  f.executor.advance(15s);
  EXPECT_EQ(published, (std::vector<double>{2000, 1000}));
  EXPECT_EQ(poller.snapshot.get().totalValue, 1000);
  EXPECT_EQ(loading, (std::vector<bool>{true, true, false, false}));
}

}  // namespace
}  // namespace nb
