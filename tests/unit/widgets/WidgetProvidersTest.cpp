/*
 * Tests the two widget timeline providers against what is stored in the App Group defaults suite.
 * Each test gets its own suite and a main executor whose clock stands at kNow. A test writes rows,
 * a portfolio or brief JSON under the shared keys, asks a provider for a snapshot, timeline or
 * placeholder, and checks the entry it hands back. The watchlist provider falls back to fixed
 * sample rows when nothing usable is stored, while the brief provider gives no brief. Each
 * undecodable value adds exactly one log line that names its key. The last test checks the brief's
 * next refresh time with no fixture at all.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Nimbaro/shared/AppGroupContainer.hpp"
#include "NimbaroWidgets/DailyBriefTimelineProvider.hpp"
#include "NimbaroWidgets/WatchlistTimelineProvider.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/log/Logger.hpp"
#include "unit/widgets/RowTickers.hpp"

namespace nb {
namespace {

using test::tickers;

using json = nlohmann::json;
using Rows = std::vector<AppGroupContainer::WatchlistRow>;

// 2024-12-14T06:12:00Z
constexpr double kNow = 1734156720;

// Points the App Group at a fresh suite and the clock at kNow for each test.
class WidgetProvidersTest : public testing::Test {
 protected:
  // The current settings are saved before the override so TearDown can put them back. Each test
  // then gets a new App Group identifier (nb.test.widgets.1, .2, …), so keys written by one test
  // are never seen by the next.
  void SetUp() override {
    saved_ = Bundle::main().settings();
    BuildSettings settings = saved_;
    // The counter is static, so it is shared by every test in the process and the names never
    // repeat.
    static int counter = 0;
    settings.appGroupIdentifier = "nb.test.widgets." + std::to_string(++counter);
    Bundle::main().overrideSettings(settings);
    // The suite is fetched only after the override, so it opens the new group and not the one from
    // the saved settings.
    suite = AppGroupContainer::defaults();
  }
  void TearDown() override { Bundle::main().overrideSettings(saved_); }

  // The value is stored as a data value holding the compact dump, the same form the providers
  // decode.
  void storeJSON(const char* key, const json& j) { suite->set(key, dataFromString(j.dump())); }

  // calls is checked right after getSnapshot returns, with the manual executor never run, so the
  // snapshot must be delivered synchronously and exactly once. An entry of another type casts to
  // null.
  static std::shared_ptr<const WatchlistEntry> watchlistSnapshot() {
    TimelineEntryPtr got;
    int calls = 0;
    WatchlistTimelineProvider().getSnapshot({}, [&](TimelineEntryPtr e) {
      got = std::move(e);
      ++calls;
    });
    // If the completion ran twice, got would hold the second entry; this check catches that.
    EXPECT_EQ(calls, 1);
    return std::dynamic_pointer_cast<const WatchlistEntry>(got);
  }
  // The call count is not checked here. If no entry arrives, or one of another type, the result is
  // null.
  static std::shared_ptr<const DailyBriefEntry> briefSnapshot() {
    TimelineEntryPtr got;
    DailyBriefTimelineProvider().getSnapshot({}, [&](TimelineEntryPtr e) { got = std::move(e); });
    return std::dynamic_pointer_cast<const DailyBriefEntry>(got);
  }
  // This is the base brief that the cases edit. Its ticker is lower case with a dot and its score
  // has a fraction, so the tests can see that both pass through untouched.
  static json briefJSON() {
    return {{"ticker", "brk.b"},    {"companyName", "Berkshire"},
            {"summary", "Steady."}, {"signal", "Hold"},
            {"score", 78.6},        {"generatedAt", "2024-12-14T06:00:00Z"}};
  }

  // The executor is declared before the guard that installs it, so it exists when installed binds
  // to it. Members are destroyed in reverse order, so the installation ends before the executor
  // goes away. The providers date their entries at this clock's kNow.
  ManualExecutor executor{kNow};
  ScopedMainExecutor installed{executor};
  BuildSettings saved_;
  std::shared_ptr<DefaultsSuite> suite;
  // The capture collects the log records made during the test; looped cases clear it at the start
  // of each pass.
  LogCapture log;
};

// All four stored states give the sample rows and no portfolio, but only the two undecodable ones
// log, once each. The last case shows that a single row without a price makes the whole array fail
// rather than dropping just that row.
TEST_F(WidgetProvidersTest, SampleRowsStandInForAMissingEmptyOrUndecodableWatchlist) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;  // raw bytes under the key; none: nothing stored
    std::size_t decodeLogs;
  };
  const Case cases[] = {
      {"missing", std::nullopt, 0},
      {"empty list", "[]", 0},
      {"not JSON", "{oops", 1},
      {"row without price", R"([{"ticker":"AMD","changePct":1}])", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    // The key is removed first so that the "missing" case does not see bytes left over from the
    // previous pass.
    suite->remove(AppGroupContainer::kWatchlistKey);
    if (c.stored) suite->set(AppGroupContainer::kWatchlistKey, dataFromString(*c.stored));
    auto entry = watchlistSnapshot();
    ASSERT_TRUE(entry);
    EXPECT_EQ(tickers(entry->rows), (std::vector<std::string>{"AAPL", "NVDA", "TSLA"}));
    EXPECT_EQ(entry->rows, WatchlistTimelineProvider::sampleRows());
    EXPECT_FALSE(entry->portfolio);
    // The log prefix names the watchlist key, so the count cannot pick up failures for other keys.
    EXPECT_EQ(log.countContaining("AppGroup decode failed for nbWatchlistTickers: "), c.decodeLogs);
  }
}

// The second sample row has every member set, including the signal and the final numeric member,
// so the views have full data to draw.
TEST_F(WidgetProvidersTest, SampleRowsCarryEveryField) {
  const auto& nvda = WatchlistTimelineProvider::sampleRows().at(1);
  EXPECT_EQ(nvda,
            (AppGroupContainer::WatchlistRow{"NVDA", "NVIDIA", 488.5, 1.92, "Strong Buy", 84}));
}

// The stored row has a lower-case ticker, a zero price and no signal. It comes back exactly as
// stored: no upper-casing, no filtering, and no sample rows mixed in.
TEST_F(WidgetProvidersTest, StoredRowsAreTakenUnchangedNextToTheStoredPortfolio) {
  const Rows one{{"amd", std::nullopt, 0, 0, std::nullopt, std::nullopt}};
  AppGroupContainer::write(one, AppGroupContainer::kWatchlistKey);
  const AppGroupContainer::PortfolioSnapshot portfolio{1, 2, -3.2, 4, 5, 6, "Test", Date(kNow)};
  AppGroupContainer::write(portfolio, AppGroupContainer::kPortfolioSnapshotKey);

  auto entry = watchlistSnapshot();
  EXPECT_EQ(entry->rows, one);  // no sample rows added, nothing filtered
  EXPECT_EQ(entry->portfolio, portfolio);
  EXPECT_EQ(entry->date(), Date(kNow));
}

// Rows and portfolio are chosen separately: missing rows bring in the samples but keep the stored
// portfolio.
TEST_F(WidgetProvidersTest, SamplesComeWithARealPortfolio) {
  const AppGroupContainer::PortfolioSnapshot portfolio{10, 0, 1, 0, 0, 1, "Test", Date(kNow)};
  AppGroupContainer::write(portfolio, AppGroupContainer::kPortfolioSnapshotKey);
  auto entry = watchlistSnapshot();
  EXPECT_EQ(entry->rows, WatchlistTimelineProvider::sampleRows());
  EXPECT_EQ(entry->portfolio, portfolio);
}

// The timeline arrives synchronously with one entry dated now. It asks for a reload 900 seconds
// later: 06:12 plus 15 minutes is 06:27 UTC.
TEST_F(WidgetProvidersTest, WatchlistTimelineHasOneCurrentEntryAndReloadsIn900Seconds) {
  AppGroupContainer::write(Rows{{"AMD", std::nullopt, 1, 0, std::nullopt, std::nullopt}},
                           AppGroupContainer::kWatchlistKey);
  int calls = 0;
  Timeline timeline;
  WatchlistTimelineProvider().getTimeline({}, [&](Timeline t) {
    timeline = std::move(t);
    ++calls;
  });
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(timeline.entries.size(), 1u);
  EXPECT_EQ(timeline.entries[0]->date(), Date(kNow));
  EXPECT_EQ(timeline.policy.kind, TimelineReloadPolicy::Kind::after);
  EXPECT_EQ(timeline.policy.date, Date(kNow + 900));
}

// Both placeholders ignore the stored row and brief. The watchlist gives the samples with no
// portfolio. The brief gives a fixed brief with score 78, a 133-character summary and a date taken
// from the executor clock.
TEST_F(WidgetProvidersTest, PlaceholdersReadNothing) {
  AppGroupContainer::write(Rows{{"AMD", std::nullopt, 1, 0, std::nullopt, std::nullopt}},
                           AppGroupContainer::kWatchlistKey);
  storeJSON(DailyBrief::kKey, briefJSON());

  auto watchlist =
      std::dynamic_pointer_cast<const WatchlistEntry>(WatchlistTimelineProvider().placeholder({}));
  EXPECT_EQ(watchlist->rows, WatchlistTimelineProvider::sampleRows());
  EXPECT_FALSE(watchlist->portfolio);

  auto brief = std::dynamic_pointer_cast<const DailyBriefEntry>(
      DailyBriefTimelineProvider().placeholder({}));
  ASSERT_TRUE(brief->brief);
  EXPECT_EQ(brief->brief->ticker, "NVDA");
  EXPECT_EQ(brief->brief->score, 78);
  EXPECT_EQ(brief->brief->signal, "Buy");
  EXPECT_EQ(brief->brief->summary.size(), 133u);
  EXPECT_EQ(brief->brief->generatedAt, Date(kNow));
}

// With nothing stored, both the snapshot and the timeline carry an entry with no brief. Nothing is
// logged, because an absent value is not a decode failure.
TEST_F(WidgetProvidersTest, WithoutAStoredBriefSnapshotAndTimelineCarryNone) {
  EXPECT_FALSE(briefSnapshot()->brief);
  Timeline timeline;
  DailyBriefTimelineProvider().getTimeline({}, [&](Timeline t) { timeline = std::move(t); });
  ASSERT_EQ(timeline.entries.size(), 1u);
  EXPECT_FALSE(std::dynamic_pointer_cast<const DailyBriefEntry>(timeline.entries[0])->brief);
  EXPECT_EQ(timeline.policy.kind, TimelineReloadPolicy::Kind::after);
  // The next reload is the next 06:30 UTC: kNow is 06:12, so it is 18 minutes later.
  EXPECT_EQ(timeline.policy.date, Date(kNow + 18 * 60));  // 06:30 the same day
  EXPECT_EQ(log.records().size(), 0u);
}

// companyName is optional: a missing member and a null one both give nullopt. Unknown members are
// ignored. The other fields come through unchanged, with the score keeping its fraction.
TEST_F(WidgetProvidersTest, StoredBriefDecodesWithOptionalCompanyAndExtraMembers) {
  struct Case {
    const char* name;
    json stored;
    std::optional<std::string> company;
  };
  json withoutCompany = briefJSON();
  withoutCompany.erase("companyName");
  json nullCompany = briefJSON();
  nullCompany["companyName"] = nullptr;
  json extra = briefJSON();
  extra["headline"] = "ignored";
  const Case cases[] = {
      {"full", briefJSON(), "Berkshire"},
      {"no company", withoutCompany, std::nullopt},
      {"null company", nullCompany, std::nullopt},
      {"extra member", extra, "Berkshire"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storeJSON(DailyBrief::kKey, c.stored);
    auto entry = briefSnapshot();
    ASSERT_TRUE(entry->brief);
    EXPECT_EQ(entry->brief->companyName, c.company);
    EXPECT_EQ(entry->brief->ticker, "brk.b");
    EXPECT_EQ(entry->brief->score, 78.6);
    EXPECT_EQ(entry->brief->generatedAt, *Date::fromISO8601("2024-12-14T06:00:00Z"));
  }
  EXPECT_EQ(log.records().size(), 0u);
}

TEST_F(WidgetProvidersTest, UndecodableBriefGivesNoneAndOneLogLine) {
  // A discarded json value marks the member for removal; any other value replaces the member.
  auto with = [](const char* member, json value) {
    json j = briefJSON();
    if (value.is_discarded()) {
      j.erase(member);
    } else {
      j[member] = std::move(value);
    }
    return j;
  };
  // Each case breaks the whole brief. A required member is missing or has the wrong JSON type, the
  // date is not a whole-second ISO 8601 string, the signal is null, or the top level is not an
  // object.
  const std::pair<const char*, json> cases[] = {
      {"no score", with("score", json(json::value_t::discarded))},
      {"score as text", with("score", "78")},
      {"generatedAt as number", with("generatedAt", 1734156720)},
      {"generatedAt with a fraction", with("generatedAt", "2024-12-14T06:00:00.500Z")},
      {"null signal", with("signal", nullptr)},
      {"not an object", json::array()},
  };
  for (const auto& [name, stored] : cases) {
    SCOPED_TRACE(name);
    log.clear();
    storeJSON(DailyBrief::kKey, stored);
    EXPECT_FALSE(briefSnapshot()->brief);
    EXPECT_EQ(log.countContaining("AppGroup decode failed for nbDailyBrief: "), 1u);
  }
}

// The stored data is read with its length: bytes after the object make it undecodable, also
// after a NUL byte; white space after it does not.
TEST_F(WidgetProvidersTest, BytesAfterTheStoredBriefMakeItUndecodable) {
  using namespace std::string_literals;
  const std::string document = briefJSON().dump();
  // The s suffix makes std::string literals, so the embedded NUL and the byte after it stay in the
  // stored data instead of ending a C string.
  const std::pair<std::string, bool> cases[] = {
      {document + "\0\xff"s, false}, {document + "\0"s, false}, {document + " {}", false},
      {document + " \n", true},      {document, true},
  };
  for (const auto& [stored, reads] : cases) {
    // The trace shows only the suffix, which is the part that differs between cases.
    SCOPED_TRACE(testing::PrintToString(stored.substr(document.size())));
    log.clear();
    suite->set(DailyBrief::kKey, dataFromString(stored));
    EXPECT_EQ(briefSnapshot()->brief.has_value(), reads);
    EXPECT_EQ(log.countContaining("AppGroup decode failed for nbDailyBrief: "), reads ? 0u : 1u);
  }
}

// The encoded brief has no companyName member when the company is absent, and its date is written
// as an ISO 8601 UTC string. Decoding that JSON gives back an equal brief.
TEST_F(WidgetProvidersTest, BriefRoundTripsThroughItsStoredForm) {
  const DailyBrief brief{"NVDA", std::nullopt, "Text", "Buy", 78, Date(kNow)};
  const json j = brief.toJSON();
  EXPECT_EQ(j, json::parse(R"({"ticker":"NVDA","summary":"Text","signal":"Buy","score":78.0,
                                "generatedAt":"2024-12-14T06:12:00Z"})"));
  EXPECT_EQ(DailyBrief::fromJSON(j), brief);
}

// nextRefreshDate gives the first 06:30 UTC strictly after the given time, so exactly 06:30 moves
// to the next day. The cases cross a year end, a leap day and 1970. The time with an offset is
// converted first: 08:00-05:00 is 13:00 UTC, so the answer is the next morning.
TEST(DailyBriefRefreshDate, IsTheNext0630UTC) {
  auto at = [](const char* iso) { return *Date::fromISO8601(iso); };
  const std::pair<const char*, const char*> cases[] = {
      {"2024-12-14T06:29:59Z", "2024-12-14T06:30:00Z"},
      {"2024-12-14T06:30:00Z", "2024-12-15T06:30:00Z"},
      {"2024-12-14T23:00:00Z", "2024-12-15T06:30:00Z"},
      {"2024-12-14T00:00:00Z", "2024-12-14T06:30:00Z"},
      {"2024-12-31T07:00:00Z", "2025-01-01T06:30:00Z"},
      {"2024-02-28T12:00:00Z", "2024-02-29T06:30:00Z"},
      {"1969-12-31T12:00:00Z", "1970-01-01T06:30:00Z"},
      {"2024-03-10T08:00:00-05:00", "2024-03-11T06:30:00Z"},  // 13:00 UTC
  };
  // The comparison goes through iso8601 text, so a failure prints readable times.
  for (const auto& [now, next] : cases) {
    EXPECT_EQ(DailyBriefTimelineProvider::nextRefreshDate(at(now)).iso8601(), next) << now;
  }
  // A time beyond any calendar: an hour later.
  EXPECT_EQ(DailyBriefTimelineProvider::nextRefreshDate(Date(1e300)), Date(1e300 + 3600));
}

}  // namespace
}  // namespace nb
