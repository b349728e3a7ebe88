// The poller's loops on the virtual clock: intervals in and out of market hours, fixed
// intervals, stops during a sleep, restarts and the market-hours rule itself.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Nimbaro/service/APIError.hpp"
#include "PollerFixture.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;
using test::PollerFixture;

// Request counts for the three pieces; the defaulted comparison lets one EXPECT_EQ check all three
// at once.
struct Counts {
  std::size_t portfolio, signals, watchlist;
  bool operator==(const Counts&) const = default;
};

// Each fake service call is recorded once: the portfolio request, the signals limit or the
// watchlist user. So the sizes of these records count the calls made so far.
Counts counts(const PollerFixture& f) {
  return {f.service->portfolioRequests.size(), f.service->signalsLimits.size(),
          f.service->watchlistUsers.size()};
}

// Found by googletest through argument-dependent lookup, so a failed comparison prints the three
// counts instead of raw bytes.
void PrintTo(const Counts& c, std::ostream* os) {
  *os << "{" << c.portfolio << ", " << c.signals << ", " << c.watchlist << "}";
}

// Each case pairs a UTC epoch second with whether the market should be open. The cases cover both
// winter and summer time, a weekend and the days around the clock change, so a rule with a fixed
// UTC offset would fail some of them.
TEST(MenuBarPollerMarketHoursTest, JudgesTheNewYorkWallClock) {
  struct Case {
    const char* what;
    double utc;
    bool open;
  };
  // The 09:29/09:30 and 15:59/16:00 pairs pin the edges: the open minute counts as open and the
  // close minute as closed. The 15:59:30 case shows that seconds are not looked at.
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
  // The case's label is streamed with each expectation, so a failure names its row.
  for (const Case& c : cases) {
    EXPECT_EQ(MenuBarPoller::isMarketHours(Date(c.utc)), c.open) << c.what;
  }
}

// Maps a poll-seconds override and a market flag to the portfolio and signals intervals.
TEST(MenuBarPollerIntervalsTest, FollowTheFixedIntervalOrTheMarket) {
  struct Case {
    std::int64_t override;
    bool market;
    std::uint64_t portfolio, signals;
  };
  // From the rows: 0 or a negative override means automatic, giving 30/60 s in market hours and
  // 300/300 s outside. A positive override sets the portfolio interval and ignores the market. The
  // signals interval is then the larger of the override and 60, so 45 gives 60 and 120 gives 120.
  const Case cases[] = {
      {0, true, 30, 60},
      {0, false, 300, 300},
      {-5, true, 30, 60},
      {30, false, 30, 60},
      {30, true, 30, 60},
      {120, true, 120, 120},
      {300, false, 300, 300},
      {45, true, 45, 60},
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
  // The watchlist interval is a constant 300 s with no override.
  EXPECT_EQ(MenuBarPoller::watchlistIntervalSeconds, 300u);
}

TEST(MenuBarPollerLoopsTest, RefreshAtOnceThenSleepTheMarketHoursIntervals) {
  // This fixture starts inside market hours, so the intervals are 30/60/300 s.
  PollerFixture f;  // Tuesday 10:00 in New York
  f.make();
  // runUntilIdle runs the ready tasks without moving the clock, so each loop's first refresh
  // happens at time zero.
  f.executor.runUntilIdle();
  EXPECT_TRUE(f.poller->isRunning());
  EXPECT_EQ(counts(f), (Counts{1, 1, 1}));
  // One second short of the 30 s portfolio interval, nothing new goes out.
  f.executor.advance(29s);
  EXPECT_EQ(counts(f), (Counts{1, 1, 1}));
  f.executor.advance(1s);
  EXPECT_EQ(counts(f), (Counts{2, 1, 1}));
  f.executor.advance(30s);
  // At 60 s the portfolio has had its third call and the signals loop its second; the watchlist
  // still waits for 300 s.
  EXPECT_EQ(counts(f), (Counts{3, 2, 1}));
  // Trace at 300 s: portfolio 1 + 300/30 = 11, signals 1 + 300/60 = 6, watchlist 1 + 300/300 = 2.
  f.executor.advance(240s);  // 300 s after the start
  EXPECT_EQ(counts(f), (Counts{11, 6, 2}));
  // A single start logs the starting line exactly once.
  EXPECT_EQ(f.log.count("poller starting"), 1u);
}

// What the service and the page saw: the three calls and the reads of the user's id.
struct Seen {
  // idReads counts the scripts run on the page, one per read of the user's id.
  std::size_t portfolio, signals, watchlist, idReads;
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& c, std::ostream* os) {
  *os << "{" << c.portfolio << ", " << c.signals << ", " << c.watchlist << ", " << c.idReads << "}";
}

// Same as counts, with the page's evaluation count added.
Seen seen(const PollerFixture& f) {
  return {f.service->portfolioRequests.size(), f.service->signalsLimits.size(),
          f.service->watchlistUsers.size(), f.page->evaluations.size()};
}

// The loops over time, signed in (the page has a user and a session token) and signed out
// (neither): the signals go out without a user, failures keep the usual intervals, every
// refresh asks the page for the id, and a resume or a clock jump refreshes at once.
TEST(MenuBarPollerLoopsTest, FollowTheIntervalsSignedInAndOut) {
  // An action on the fixture and the cumulative Seen expected right after it.
  struct Step {
    const char* what;
    std::function<void(PollerFixture&)> act;
    Seen expected;
  };
  // wallStart sets the fixture's clock; signedIn false clears both the page's user and the
  // service's token; setup runs before the poller is made.
  struct Case {
    const char* what;
    double wallStart;
    bool signedIn;
    std::function<void(PollerFixture&)> setup;
    std::vector<Step> steps;
  };
  // Moves the virtual clock forward, firing every timer that falls due on the way.
  const auto wait = [](std::chrono::seconds d) {
    return [d](PollerFixture& f) { f.executor.advance(d); };
  };
  // Shifts the wall clock, as a resume from sleep or a clock change would, then emits the wake
  // signal and runs what it started; wake(0s) is a resume with no jump.
  const auto wake = [](std::chrono::seconds jump) {
    return [jump](PollerFixture& f) {
      f.executor.jumpWallClock(jump);
      f.wakes.emit();
      f.executor.runUntilIdle();
    };
  };
  // Fallbacks answer whenever the scripted queue is empty, so every portfolio and watchlist call
  // in the case is refused as unauthenticated.
  const auto refused = [](PollerFixture& f) {
    f.service->portfolioFallback = {
        {}, std::nullopt, std::make_exception_ptr(APIError::unauthenticated())};
    f.service->watchlistsFallback = {
        {}, std::nullopt, std::make_exception_ptr(APIError::unauthenticated())};
  };
  // Only the portfolio fails; the signals and watchlist keep the fixture's default answers.
  const auto down = [](PollerFixture& f) {
    f.service->portfolioFallback = {
        {}, std::nullopt, std::make_exception_ptr(APIError::http(503, "down"))};
  };
  // A successful, empty portfolio answer for every later call.
  const auto back = [](PollerFixture& f) {
    f.service->portfolioFallback = {{}, PortfolioSnapshotResponse{}, nullptr};
  };
  const auto nothing = [](PollerFixture&) {};
  constexpr double morning = PollerFixture::tuesdayMorning;  // 10:00 in New York: 30/60/300 s
  // In the clock-jump case the jump at 20 s lands 260 s after 09:26:40, at 09:31. Every piece
  // refreshes at once and the market intervals follow: 240 s later the portfolio is at 2 + 10 = 12
  // and the signals at 2 + 5 = 7.
  constexpr double beforeOpen = 1772548000;                  // 09:26:40: 300/300/300 s
  constexpr double saturday = 1772895600;                    // 300/300/300 s all day
  // In the idReads column, each portfolio and each watchlist refresh reads the page once and the
  // signals never do. Signed in, the start gives 2 reads, and each portfolio turn adds one. Signed
  // out, the reads still happen but no portfolio or watchlist call goes out. At 130 s the reads
  // are the start's 2 plus portfolio turns at 30, 60, 90 and 120 s, so 6.
  const Case cases[] = {
      {"signed in: everything at once, then the intervals",
       morning,
       true,
       nothing,
       {{"start", wait(0s), {1, 1, 1, 2}},
        {"30 s", wait(30s), {2, 1, 1, 3}},
        {"60 s", wait(30s), {3, 2, 1, 4}}}},
      {"signed out: the first signals call waits 10 s for a token, then goes without one",
       morning,
       false,
       nothing,
       {{"start", wait(0s), {0, 0, 0, 2}},
        {"9 s", wait(9s), {0, 0, 0, 2}},
        {"10 s", wait(1s), {0, 1, 0, 2}},
        {"30 s: the portfolio asks the page again", wait(20s), {0, 1, 0, 3}},
        {"70 s: later signals calls do not wait", wait(40s), {0, 2, 0, 4}},
        {"130 s", wait(60s), {0, 3, 0, 6}}}},
      {"signed out at start: the token that comes after 3 s ends the wait",
       morning,
       false,
       nothing,
       {{"2 s", wait(2s), {0, 0, 0, 2}},
        {"the page signs in",
         [](PollerFixture& f) { f.service->token = "session-token"; },
         {0, 0, 0, 2}},
        {"3 s", wait(1s), {0, 1, 0, 2}},
        {"63 s", wait(60s), {0, 2, 0, 4}}}},
      {"signed out: the glance's refresh during the launch's wait goes out at once",
       morning,
       false,
       nothing,
       {{"start", wait(0s), {0, 0, 0, 2}},
        {"the glance opens at 4 s",
         [wait](PollerFixture& f) {
           // The glance's refreshNow at 4 s sends the signals at once, without finishing the
           // launch's 10 s token wait, and reads the page twice more (2 to 4); the loop's own
           // waiting call still fires at 10 s.
           wait(4s)(f);
           f.poller->refreshNow();
           f.executor.runUntilIdle();
         },
         {0, 1, 0, 4}},
        {"10 s: the loop's own call", wait(6s), {0, 2, 0, 4}}}},
      {"refused refreshes keep the interval: no back-off",
       morning,
       true,
       refused,
       {{"start", wait(0s), {1, 1, 1, 2}},
        {"30 s", wait(30s), {2, 1, 1, 3}},
        {"10 min", wait(570s), {21, 11, 3, 24}},
        {"10 min 30 s", wait(30s), {22, 11, 3, 25}}}},
      {"a service that is down and back: the next turn is one interval away",
       saturday,
       true,
       down,
       {{"start", wait(0s), {1, 1, 1, 2}},
        {"40 min down", wait(2400s), {9, 9, 9, 18}},
        {"back, and the glance refreshes",
         [back](PollerFixture& f) {
           // Each piece is called once more (9 to 10) with two more page reads (18 to 20). Before
           // this step, 2400 s of failures at the 300 s weekend interval gave 1 + 8 = 9 calls
           // each, showing that failures add no back-off.
           back(f);
           f.poller->refreshNow();
           f.executor.runUntilIdle();
         },
         {10, 10, 10, 20}},
        {"the loop's next turn", wait(300s), {11, 11, 11, 22}}}},
      {"signed in, then the page signs out: the id is read anew each time",
       morning,
       true,
       nothing,
       {{"start", wait(0s), {1, 1, 1, 2}},
        {"signed out", [](PollerFixture& f) { f.userId = JSValue::null(); }, {1, 1, 1, 2}},
        {"30 s", wait(30s), {1, 1, 1, 3}},
        {"60 s: signals still go out", wait(30s), {1, 2, 1, 4}},
        {"signed in again",
         [](PollerFixture& f) { f.userId = JSValue::string("user_42"); },
         {1, 2, 1, 4}},
        {"90 s", wait(30s), {2, 2, 1, 5}}}},
      {"signed in: a clock jump into market hours refreshes at once",
       beforeOpen,
       true,
       nothing,
       {{"start", wait(0s), {1, 1, 1, 2}},
        {"20 s", wait(20s), {1, 1, 1, 2}},
        {"the clock jumps 4 min ahead (09:31)", wake(240s), {2, 2, 2, 4}},
        {"30 s later", wait(30s), {3, 2, 2, 5}},
        {"60 s later", wait(30s), {4, 3, 2, 6}},
        {"300 s later", wait(240s), {12, 7, 3, 15}}}},
      {"signed out: a resume refreshes the signals and reads the page at once",
       beforeOpen,
       false,
       nothing,
       {{"start", wait(0s), {0, 0, 0, 2}},
        {"10 s", wait(10s), {0, 1, 0, 2}},
        {"resumed after an hour asleep", wake(3600s), {0, 2, 0, 4}},
        {"30 s later: market hours", wait(30s), {0, 2, 0, 5}},
        {"60 s later", wait(30s), {0, 3, 0, 6}}}},
      {"a resume during a refresh refreshes again right after it",
       morning,
       true,
       [](PollerFixture& f) {
         // The first portfolio answer takes 10 s, so the wake at 5 s meets a refresh in flight.
         // The signals and watchlist go out at once, while the extra portfolio call waits for the
         // answer at 10 s; the next portfolio turn comes 30 s after that.
         f.service->portfolio.push_back({10s, PortfolioSnapshotResponse{}, nullptr});
       },
       {{"start", wait(0s), {1, 1, 1, 2}},
        {"5 s", wait(5s), {1, 1, 1, 2}},
        {"resumed", wake(0s), {1, 2, 2, 3}},
        {"the answer at 10 s", wait(5s), {2, 2, 2, 4}},
        {"then 30 s", wait(30s), {3, 2, 2, 5}}}},
      {"a resume while stopped changes nothing",
       morning,
       true,
       nothing,
       {{"start", wait(0s), {1, 1, 1, 2}},
        {"stopped",
         [](PollerFixture& f) {
           // Turning the setting off stops the poller once the executor runs; the later wake and
           // 600 s then leave every count unchanged.
           f.settings->menuBarEnabled = false;
           f.executor.runUntilIdle();
         },
         {1, 1, 1, 2}},
        {"resumed", wake(0s), {1, 1, 1, 2}},
        {"later", wait(600s), {1, 1, 1, 2}}}},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh fixture, so no case sees another's counts or fallbacks.
    PollerFixture f(c.wallStart);
    // Signed out means both no user id on the page and no session token at the service.
    if (!c.signedIn) {
      f.userId = JSValue::null();
      f.service->token.reset();
    }
    // The setup runs before make so that scripted answers are in place for the very first refresh.
    c.setup(f);
    f.make();
    f.executor.runUntilIdle();
    // Steps run in order on the same fixture; each expected Seen is a running total, not a
    // difference.
    for (const Step& step : c.steps) {
      step.act(f);
      EXPECT_EQ(seen(f), step.expected) << c.what << " — " << step.what;
    }
    // Neither line may appear in any case, including the one whose portfolio and watchlist calls
    // are all refused.
    EXPECT_EQ(f.log.count("signals overlay 401 — not expected"), 0u) << c.what;
    EXPECT_EQ(f.log.count("portfolio fetch refused: not signed in (401/403)"), 0u) << c.what;
  }
}

TEST(MenuBarPollerLoopsTest, SleepFiveMinutesOnAWeekendAndOverTheClockChange) {
  // The weekend start gives 300 s for all three pieces.
  PollerFixture f(1772982000);  // Sunday 8 March 2026, 11:00 in New York
  f.make();
  f.executor.runUntilIdle();
  f.executor.advance(299s);
  EXPECT_EQ(counts(f), (Counts{1, 1, 1}));
  f.executor.advance(1s);
  EXPECT_EQ(counts(f), (Counts{2, 2, 2}));
}

// The interval is chosen from the clock when each refresh ends. The refresh at 15:59:30 still
// sleeps 30 s; the one at 16:00:00 is outside market hours and sleeps 300 s, so the fourth call
// comes at 16:05.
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
  // Override 30: portfolio every 30 s, signals every max(30, 60) = 60 s, whatever the weekend rule
  // says.
  f.settings->menuBarPollSecondsOverride = 30;
  f.make();
  f.executor.runUntilIdle();
  f.executor.advance(30s);
  EXPECT_EQ(counts(f), (Counts{2, 1, 1}));
  f.executor.advance(30s);
  EXPECT_EQ(counts(f), (Counts{3, 2, 1}));

  // Changing the override does not cut short a sleep under way. At 90 s the portfolio's 30 s sleep
  // ends, and at 120 s the signals' 60 s sleep ends. The next portfolio turn then comes 120 s
  // later, at 210 s, which the last advance reaches.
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
  // A second start while running must not start a second set of loops, or the counts would double.
  poller.start();  // already running: one set of loops
  f.executor.runUntilIdle();
  EXPECT_EQ(counts(f), (Counts{1, 1, 1}));

  f.settings->menuBarEnabled = false;
  f.executor.runUntilIdle();
  EXPECT_FALSE(poller.isRunning());
  EXPECT_EQ(f.executor.pendingTimers(), 0u);  // every sleep ended with the stop
  f.executor.advance(600s);
  EXPECT_EQ(counts(f), (Counts{1, 1, 1}));
  // A stop after the switch-off stop adds no second stopping line.
  poller.stop();
  EXPECT_EQ(f.log.count("poller stopping"), 1u);

  // start does nothing while the setting is off.
  poller.start();  // the switch is off: nothing
  f.executor.runUntilIdle();
  EXPECT_EQ(counts(f), (Counts{1, 1, 1}));

  // Switching the setting back on starts the loops, and each refreshes at once.
  f.settings->menuBarEnabled = true;
  f.executor.runUntilIdle();
  EXPECT_EQ(counts(f), (Counts{2, 2, 2}));
  EXPECT_EQ(f.log.count("poller starting"), 2u);
}

TEST(MenuBarPollerLoopsTest, AStopDuringARefreshLetsItFinishAndEndsTheLoop) {
  PollerFixture f;
  // The 10 s delay keeps the first portfolio refresh in flight when stop is called.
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
  // The second argument leaves the menu bar setting off, so the poller never starts its loops.
  PollerFixture f(PollerFixture::tuesdayMorning, false);
  MenuBarPoller& poller = f.make();
  f.executor.runUntilIdle();
  EXPECT_FALSE(poller.isRunning());
  // refreshNow runs each piece once even though no loop is running, and starts no loop: 600 s
  // later the counts are unchanged.
  poller.refreshNow();
  f.executor.runUntilIdle();
  EXPECT_EQ(counts(f), (Counts{1, 1, 1}));
  f.executor.advance(600s);
  EXPECT_EQ(counts(f), (Counts{1, 1, 1}));
}

// Two overlapping refreshes are not ordered by when they started: each publishes when its answer
// arrives, so the later publish wins.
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
  auto s1 = poller.snapshot.onChange(
      [&](const PortfolioSnapshot& p) { published.push_back(p.totalValue); });
  auto s2 = poller.isLoading.onChange([&](const bool& b) { loading.push_back(b); });
  poller.refreshNow();
  poller.refreshNow();
  f.executor.runUntilIdle();
  f.executor.advance(5s);
  EXPECT_EQ(published, (std::vector<double>{2000}));
  // Each refresh clears the loading flag when it ends, with no count of refreshes still waiting.
  EXPECT_FALSE(poller.isLoading.get());  // false while the other still waits
  f.executor.advance(15s);
  EXPECT_EQ(published, (std::vector<double>{2000, 1000}));
  EXPECT_EQ(poller.snapshot.get().totalValue, 1000);
  // Each refresh sets loading on its own: true, true at the two starts, then false at 5 s and
  // again at 20 s.
  EXPECT_EQ(loading, (std::vector<bool>{true, true, false, false}));
}

}  // namespace
}  // namespace nb
