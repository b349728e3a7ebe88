/*
 * Tests how AppGroupContainer stores watchlist rows, signal rows and a portfolio snapshot as JSON
 * bytes in a defaults suite. A write encodes the record and stores it as a data value. A read
 * decodes it back: it gives nothing, and logs nothing, when no data value is stored, and it logs a
 * decode failure and leaves the bytes in place when the JSON does not fit the record's shape. A
 * non-finite number fails the write, which is logged as an error in the "app" category and keeps
 * whatever was stored before. Each fixture gets a suite of its own, while the overloads without a
 * suite go to the app group suite named by the main bundle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Nimbaro/shared/AppGroupContainer.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/log/Logger.hpp"

namespace nb {
namespace {

using json = nlohmann::json;
using Snapshot = AppGroupContainer::PortfolioSnapshot;
using Signals = std::vector<AppGroupContainer::SignalRow>;
using Watchlist = std::vector<AppGroupContainer::WatchlistRow>;

// Log prefixes; the failing key follows each one, then ": ".
constexpr const char* kEncodeFailed = "AppGroup encode failed for ";
constexpr const char* kDecodeFailed = "AppGroup decode failed for ";
// 2024-05-01T13:45:10Z
constexpr double kT = 1714571110;

// fraction is added in seconds to kT, so the tests can check that the sub-second part is not
// written.
Snapshot sampleSnapshot(double fraction = 0) {
  return Snapshot{125000.5, -320.25, 12.5, 410.0, 0.33, 7, "Robinhood", Date(kT + fraction)};
}

// Its optional members are absent, so they must be left out of the JSON rather than written as
// null.
WatchlistRow minimalRow() {
  return WatchlistRow{"AMD", std::nullopt, 161.2, -0.8, std::nullopt, std::nullopt};
}
// Every member is present, optionals included.
WatchlistRow fullRow() {
  return WatchlistRow{"NVDA", "NVIDIA Corp.", 1200.5, 2.25, "Strong Buy", 91.0};
}
// A signal row without a company name, so that member must be absent from the JSON.
SignalRow signalRow() {
  return SignalRow{"TSLA", std::nullopt, 250.0, -1.5, "Sell", 22.5};
}

class AppGroupContainerTest : public testing::Test {
 protected:
  std::shared_ptr<DefaultsSuite> suite = freshSuite();
  LogCapture log;

  // A static counter gives each fixture instance a suite of its own.
  static std::shared_ptr<DefaultsSuite> freshSuite() {
    static int counter = 0;
    return DefaultsSuite::open("nb.test.appgroup." + std::to_string(++counter));
  }
  // Reads the stored data value, turns its bytes into text and parses it. value() throws if no
  // data value is stored under the key.
  json storedJSON(const char* key) const {
    return json::parse(stringFromData(suite->data(key).value()));
  }
  // Stores JSON text as a data value, the same form write produces, so tests can plant hand-edited
  // documents.
  void storeJSON(const char* key, const json& j) { suite->set(key, dataFromString(j.dump())); }
};

TEST_F(AppGroupContainerTest, RecordsRoundTripAsJSONDataWithoutAbsentMembers) {
  AppGroupContainer::write(Watchlist{minimalRow(), fullRow()}, AppGroupContainer::kWatchlistKey,
                           *suite);
  AppGroupContainer::write(Signals{signalRow()}, AppGroupContainer::kTopSignalsKey, *suite);
  AppGroupContainer::write(sampleSnapshot(), AppGroupContainer::kPortfolioSnapshotKey, *suite);

  // All three records are stored as data values, not as strings or other defaults kinds.
  for (const char* key : {AppGroupContainer::kWatchlistKey, AppGroupContainer::kTopSignalsKey,
                          AppGroupContainer::kPortfolioSnapshotKey}) {
    ASSERT_TRUE(suite->object(key));
    EXPECT_EQ(kindOf(*suite->object(key)), DefaultsKind::Data) << key;
  }
  // The absent optionals are left out entirely.
  EXPECT_EQ(storedJSON(AppGroupContainer::kWatchlistKey)[0],
            json::parse(R"({"ticker":"AMD","price":161.2,"changePct":-0.8})"));
  EXPECT_EQ(storedJSON(AppGroupContainer::kWatchlistKey)[1],
            json::parse(R"({"ticker":"NVDA","companyName":"NVIDIA Corp.","price":1200.5,
                            "changePct":2.25,"signal":"Strong Buy","score":91.0})"));
  EXPECT_EQ(storedJSON(AppGroupContainer::kTopSignalsKey)[0],
            json::parse(R"({"ticker":"TSLA","price":250.0,"changePct":-1.5,"signal":"Sell",
                            "score":22.5})"));
  // updatedAt is written as an ISO 8601 UTC text with whole seconds and a Z suffix.
  EXPECT_EQ(storedJSON(AppGroupContainer::kPortfolioSnapshotKey),
            json::parse(R"({"totalValue":125000.5,"totalPnl":-320.25,"totalReturn":12.5,
                            "dailyChange":410.0,"dailyChangePct":0.33,"holdingCount":7,
                            "sourceLabel":"Robinhood","updatedAt":"2024-05-01T13:45:10Z"})"));

  // Reads give back records equal to those written, and nothing at all is logged.
  EXPECT_EQ(AppGroupContainer::read<Watchlist>(AppGroupContainer::kWatchlistKey, *suite),
            (Watchlist{minimalRow(), fullRow()}));
  EXPECT_EQ(AppGroupContainer::read<Signals>(AppGroupContainer::kTopSignalsKey, *suite),
            Signals{signalRow()});
  EXPECT_EQ(AppGroupContainer::read<Snapshot>(AppGroupContainer::kPortfolioSnapshotKey, *suite),
            sampleSnapshot());
  EXPECT_EQ(log.records().size(), 0u);
}

TEST_F(AppGroupContainerTest, FractionOfASecondIsDroppedWhenWriting) {
  // Three quarters of a second past kT; what is read back is exactly kT, so it differs from the
  // record in memory.
  const Snapshot inMemory = sampleSnapshot(0.750);
  AppGroupContainer::write(inMemory, AppGroupContainer::kPortfolioSnapshotKey, *suite);
  auto read = AppGroupContainer::read<Snapshot>(AppGroupContainer::kPortfolioSnapshotKey, *suite);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->updatedAt, Date(kT));
  EXPECT_NE(*read, inMemory);
}

TEST_F(AppGroupContainerTest, NonFiniteNumberFailsTheWriteAndKeepsThePreviousValue) {
  const Watchlist previous{fullRow()};
  AppGroupContainer::write(previous, AppGroupContainer::kWatchlistKey, *suite);
  const auto before = suite->data(AppGroupContainer::kWatchlistKey);

  WatchlistRow nanPrice = minimalRow();
  // A NaN in a required member and, below, an infinity in an optional member each fail their own
  // write.
  nanPrice.price = std::nan("");
  AppGroupContainer::write(Watchlist{fullRow(), nanPrice}, AppGroupContainer::kWatchlistKey,
                           *suite);
  WatchlistRow infiniteScore = fullRow();
  infiniteScore.score = std::numeric_limits<double>::infinity();
  AppGroupContainer::write(Watchlist{infiniteScore}, AppGroupContainer::kWatchlistKey, *suite);

  // Both failed writes leave the earlier bytes untouched, and each is logged once.
  EXPECT_EQ(suite->data(AppGroupContainer::kWatchlistKey), before);
  EXPECT_EQ(log.countContaining(std::string(kEncodeFailed) + "nbWatchlistTickers: "), 2u);
  EXPECT_EQ(AppGroupContainer::read<Watchlist>(AppGroupContainer::kWatchlistKey, *suite), previous);

  Snapshot badSnapshot = sampleSnapshot();
  badSnapshot.totalReturn = -std::numeric_limits<double>::infinity();
  // No snapshot was stored before, so the failed write leaves the key empty.
  AppGroupContainer::write(badSnapshot, AppGroupContainer::kPortfolioSnapshotKey, *suite);
  EXPECT_FALSE(suite->object(AppGroupContainer::kPortfolioSnapshotKey).has_value());
  EXPECT_EQ(log.countContaining(std::string(kEncodeFailed) + "nbPortfolioSnapshot: "), 1u);
  ASSERT_FALSE(log.records().empty());
  EXPECT_EQ(log.records().back().category, "app");
  EXPECT_EQ(log.records().back().level, LogLevel::Error);
}

TEST_F(AppGroupContainerTest, NothingStoredReadsAsNoneWithoutALogLine) {
  EXPECT_FALSE(AppGroupContainer::read<Snapshot>(AppGroupContainer::kPortfolioSnapshotKey, *suite));
  // A string is not a data value, so the read gives nothing and logs nothing.
  suite->set(AppGroupContainer::kWatchlistKey, std::string("[]"));  // not a data value
  EXPECT_FALSE(AppGroupContainer::read<Watchlist>(AppGroupContainer::kWatchlistKey, *suite));
  EXPECT_FALSE(AppGroupContainer::lastSync(*suite));
  // ISO text under the last-sync key is not read as a date; only a date value counts.
  suite->set(AppGroupContainer::kLastSyncKey, std::string("2024-05-01T13:45:10Z"));
  EXPECT_FALSE(AppGroupContainer::lastSync(*suite)) << "a text is not a date";
  EXPECT_EQ(log.records().size(), 0u);
}

TEST_F(AppGroupContainerTest, MarkSyncedStampsTheCurrentDate) {
  // The timestamps taken before and after bracket the stamp markSynced stores.
  const double before = Date::now().timeIntervalSince1970();
  AppGroupContainer::markSynced(*suite);
  const double after = Date::now().timeIntervalSince1970();
  ASSERT_TRUE(suite->date(AppGroupContainer::kLastSyncKey)) << "stored as a date value";
  const auto synced = AppGroupContainer::lastSync(*suite);
  ASSERT_TRUE(synced);
  EXPECT_GE(synced->timeIntervalSince1970(), before);
  EXPECT_LE(synced->timeIntervalSince1970(), after);
}

TEST_F(AppGroupContainerTest, PlainOperationsUseTheAppGroupSuite) {
  // The overloads without a suite all go to the suite named by the bundle's appGroupIdentifier,
  // which tests share.
  AppGroupContainer::write(Watchlist{fullRow()}, AppGroupContainer::kWatchlistKey);
  AppGroupContainer::markSynced();
  auto group = DefaultsSuite::open(Bundle::main().appGroupIdentifier());
  ASSERT_TRUE(group);
  EXPECT_TRUE(group->data(AppGroupContainer::kWatchlistKey));
  EXPECT_TRUE(group->date(AppGroupContainer::kLastSyncKey));
  EXPECT_EQ(AppGroupContainer::read<Watchlist>(AppGroupContainer::kWatchlistKey),
            Watchlist{fullRow()});
  EXPECT_EQ(AppGroupContainer::lastSync(), group->date(AppGroupContainer::kLastSyncKey));
}

TEST(PortfolioSnapshotTest, EmptyIsZerosADashAndTheDistantPast) {
  const Snapshot& empty = Snapshot::empty();
  EXPECT_EQ(empty.totalValue, 0);
  EXPECT_EQ(empty.totalPnl, 0);
  EXPECT_EQ(empty.totalReturn, 0);
  EXPECT_EQ(empty.dailyChange, 0);
  EXPECT_EQ(empty.dailyChangePct, 0);
  EXPECT_EQ(empty.holdingCount, 0);
  EXPECT_EQ(empty.sourceLabel, "\xE2\x80\x94");
  EXPECT_EQ(empty.updatedAt.iso8601(), "0001-01-01T00:00:00Z");
  Snapshot copy = empty;
  EXPECT_EQ(copy, empty);
  // The empty snapshot's date must survive a JSON round trip, so the encoder must be able to write
  // it.
  EXPECT_EQ(Snapshot::fromJSON(empty.toJSON()), empty) << "the distant past has a written form";
}

// --- stored documents that other writers may have left

struct StoredCase {
  // Used as the test's name suffix.
  const char* name;
  // Selects which record type the document is read as.
  const char* key;
  // Edits the valid sample document before it is stored.
  std::function<void(json&)> change;
  // Whether the edited document should still decode.
  bool readable;
};

// Builds a valid document for the key from sample records; the watchlist and signals have two
// elements, so edits can target either one.
json sampleDocument(const char* key) {
  if (std::string(key) == AppGroupContainer::kPortfolioSnapshotKey) {
    return sampleSnapshot().toJSON();
  }
  if (std::string(key) == AppGroupContainer::kTopSignalsKey) {
    return json::array(
        {signalRow().toJSON(), SignalRow{"AAPL", "Apple", 190, 1, "Buy", 80}.toJSON()});
  }
  return json::array({fullRow().toJSON(), minimalRow().toJSON()});
}

class StoredDocumentTest : public AppGroupContainerTest,
                           public testing::WithParamInterface<StoredCase> {};

TEST_P(StoredDocumentTest, DecodesOnlyDocumentsOfTheRecordShape) {
  const StoredCase& c = GetParam();
  json document = sampleDocument(c.key);
  c.change(document);
  // Stored straight as JSON bytes, skipping write, so shapes write would never produce can be
  // stored.
  storeJSON(c.key, document);
  const auto before = suite->data(c.key);

  bool decoded = false;
  if (std::string(c.key) == AppGroupContainer::kPortfolioSnapshotKey) {
    decoded = AppGroupContainer::read<Snapshot>(c.key, *suite).has_value();
  } else if (std::string(c.key) == AppGroupContainer::kTopSignalsKey) {
    decoded = AppGroupContainer::read<Signals>(c.key, *suite).has_value();
  } else {
    decoded = AppGroupContainer::read<Watchlist>(c.key, *suite).has_value();
  }

  EXPECT_EQ(decoded, c.readable);
  // A failed read logs exactly one decode line naming the key, and nothing else.
  EXPECT_EQ(log.countContaining(std::string(kDecodeFailed) + c.key + ": "), c.readable ? 0u : 1u);
  EXPECT_EQ(log.records().size(), c.readable ? 0u : 1u);
  // Neither a failed nor a successful read removes or rewrites the stored bytes.
  EXPECT_EQ(suite->data(c.key), before) << "the stored data is left in place";
}

constexpr const char* kSnap = AppGroupContainer::kPortfolioSnapshotKey;
constexpr const char* kSig = AppGroupContainer::kTopSignalsKey;
constexpr const char* kWatch = AppGroupContainer::kWatchlistKey;

// Extra members are ignored, and a whole-number float or an integer are accepted where a count or
// a double is wanted. A fractional, string or out-of-range count, a date with fractions or as a
// number, a missing or null required member, or the wrong top-level kind each fail. A single bad
// element fails the whole list, while an empty list decodes.
INSTANTIATE_TEST_SUITE_P(
    Documents, StoredDocumentTest,
    testing::Values(
        StoredCase{"SnapshotAsWritten", kSnap, [](json&) {}, true},
        StoredCase{"SnapshotExtraMembers", kSnap, [](json& d) { d["currency"] = "USD"; }, true},
        StoredCase{"SnapshotIntegralFloatCount", kSnap, [](json& d) { d["holdingCount"] = 3.0; },
                   true},
        StoredCase{"SnapshotIntegerForDouble", kSnap, [](json& d) { d["totalValue"] = 5; }, true},
        StoredCase{"SnapshotFractionalCount", kSnap, [](json& d) { d["holdingCount"] = 3.5; },
                   false},
        StoredCase{"SnapshotCountTooLarge", kSnap,
                   [](json& d) { d["holdingCount"] = 9223372036854775808ull; }, false},
        StoredCase{"SnapshotCountAsString", kSnap, [](json& d) { d["holdingCount"] = "3"; }, false},
        StoredCase{"SnapshotFractionalDate", kSnap,
                   [](json& d) { d["updatedAt"] = "2024-05-01T13:45:10.500Z"; }, false},
        StoredCase{"SnapshotDateAsNumber", kSnap, [](json& d) { d["updatedAt"] = kT; }, false},
        StoredCase{"SnapshotMissingLabel", kSnap, [](json& d) { d.erase("sourceLabel"); }, false},
        StoredCase{"SnapshotNullNumber", kSnap, [](json& d) { d["totalPnl"] = nullptr; }, false},
        StoredCase{"SnapshotArray", kSnap, [](json& d) { d = json::array({d}); }, false},
        StoredCase{"SignalsMissingSignal", kSig, [](json& d) { d[1].erase("signal"); }, false},
        StoredCase{"SignalsMissingScore", kSig, [](json& d) { d[0].erase("score"); }, false},
        StoredCase{"SignalsNullSignal", kSig, [](json& d) { d[0]["signal"] = nullptr; }, false},
        StoredCase{"SignalsNullCompany", kSig, [](json& d) { d[1]["companyName"] = nullptr; },
                   true},
        StoredCase{"SignalsEmptyArray", kSig, [](json& d) { d = json::array(); }, true},
        StoredCase{"SignalsObjectNotArray", kSig, [](json& d) { d = d[0]; }, false},
        StoredCase{"WatchlistAsWritten", kWatch, [](json&) {}, true},
        StoredCase{"WatchlistNullOptionals", kWatch,
                   [](json& d) {
                     // Null optional members read the same as absent ones.
                     d[0]["signal"] = nullptr;
                     d[0]["score"] = nullptr;
                     d[0]["companyName"] = nullptr;
                   },
                   true},
        StoredCase{"WatchlistExtraMembers", kWatch,
                   [](json& d) {
                     // An unknown member on a single element is ignored too.
                     d[1]["sparkline"] = {1, 2};
                   },
                   true},
        StoredCase{"WatchlistPriceAsString", kWatch, [](json& d) { d[0]["price"] = "1.5"; }, false},
        StoredCase{"WatchlistTickerAsNumber", kWatch, [](json& d) { d[1]["ticker"] = 7; }, false},
        StoredCase{"WatchlistScoreAsString", kWatch, [](json& d) { d[0]["score"] = "91"; }, false},
        StoredCase{"WatchlistMissingChange", kWatch, [](json& d) { d[1].erase("changePct"); },
                   false},
        StoredCase{"WatchlistElementNotObject", kWatch, [](json& d) { d.push_back("AAPL"); },
                   false},
        StoredCase{"WatchlistNullElement", kWatch, [](json& d) { d.push_back(nullptr); }, false}),
    [](const testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

TEST_F(AppGroupContainerTest, BytesThatAreNotJSONAreUndecodable) {
  // Truncated JSON fails to parse and is logged as a decode failure like a shape mismatch.
  suite->set(kWatch, dataFromString("[{\"ticker\":"));
  EXPECT_FALSE(AppGroupContainer::read<Watchlist>(kWatch, *suite));
  EXPECT_EQ(log.countContaining(std::string(kDecodeFailed) + "nbWatchlistTickers: "), 1u);
}

}  // namespace
}  // namespace nb
