/*
 * Tests the typed decoders of service answers, each built by T::fromJSON over WireReader::parse,
 * and the JSON writers of requests. Decoding is strict: a wrong JSON type anywhere, a top level
 * that is not an object, non-JSON or trailing text fails the whole answer with DecodingError. That
 * error names the path of the bad member. Absent or null members become empty values and unknown
 * members are ignored. Requests are written in a fixed member order and leave out an empty
 * optional.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Nimbaro/service/EmptyResponse.hpp"
#include "Nimbaro/service/EventAlertsPatchRequest.hpp"
#include "Nimbaro/service/PortfolioSnapshotRequest.hpp"
#include "Nimbaro/service/PortfolioSnapshotResponse.hpp"
#include "Nimbaro/service/ProfileResponse.hpp"
#include "Nimbaro/service/SaveReportRequest.hpp"
#include "Nimbaro/service/SaveReportResponse.hpp"
#include "Nimbaro/service/SignalsOverlayResponse.hpp"
#include "Nimbaro/service/WatchlistsResponse.hpp"
#include "Nimbaro/service/WireReader.hpp"
#include "Nimbaro/shared/DecodingError.hpp"

namespace nb {
namespace {

// Parsing and typed decoding happen in one call, so parser errors and type errors both surface
// from here as DecodingError.
template <class T>
T decode(const std::string& body) {
  return T::fromJSON(WireReader::parse(body));
}

// Answers that must fail as a whole, whatever else they hold.
struct Rejected {
  const char* label;
  // Decodes a body and discards the result. The test only checks that the call throws.
  std::function<void()> decodeIt;
};

TEST(WireRecords, RejectsWrongJSONTypes) {
  const Rejected cases[] = {
      {"price as a string",
       [] { decode<SignalsOverlayResponse>(R"({"stocks":[{"t":"A","p":"1.0"}]})"); }},
      {"stocks as an object", [] { decode<SignalsOverlayResponse>(R"({"stocks":{"t":"A"}})"); }},
      {"a null row", [] { decode<SignalsOverlayResponse>(R"({"stocks":[null]})"); }},
      {"a row that is a number", [] { decode<SignalsOverlayResponse>(R"({"stocks":[1]})"); }},
      {"ticker as a number", [] { decode<SignalsOverlayResponse>(R"({"stocks":[{"t":5}]})"); }},
      {"fractional holding count",
       [] { decode<PortfolioSnapshotResponse>(R"({"summary":{"holdingCount":12.5}})"); }},
      {"holding count as a string",
       [] { decode<PortfolioSnapshotResponse>(R"({"summary":{"holdingCount":"12"}})"); }},
      {"holding count beyond 64 bits",
       [] {
         // 18446744073709551615 is the largest unsigned 64-bit value, above the signed range of
         // holdingCount, so it is refused. The INT64_MIN case further down is accepted.
         decode<PortfolioSnapshotResponse>(R"({"summary":{"holdingCount":18446744073709551615}})");
       }},
      {"holding count as a huge float",
       [] { decode<PortfolioSnapshotResponse>(R"({"summary":{"holdingCount":1e30}})"); }},
      {"summary as an array", [] { decode<PortfolioSnapshotResponse>(R"({"summary":[]})"); }},
      {"total value as a boolean",
       [] { decode<PortfolioSnapshotResponse>(R"({"summary":{"totalValue":true}})"); }},
      {"a ticker that is null",
       [] { decode<WatchlistsResponse>(R"({"watchlists":[{"tickers":["A",null]}]})"); }},
      {"tickers as a string",
       [] { decode<WatchlistsResponse>(R"({"watchlists":[{"tickers":"A"}]})"); }},
      {"admin flag as 1", [] { decode<ProfileResponse>(R"({"is_admin":1})"); }},
      {"success as a string", [] { decode<SaveReportResponse>(R"({"success":"true"})"); }},
      {"top level an array", [] { decode<ProfileResponse>(R"([])"); }},
      {"top level null", [] { decode<ProfileResponse>("null"); }},
      {"top level a string", [] { decode<SaveReportResponse>(R"("ok")"); }},
      {"not JSON", [] { decode<ProfileResponse>("hello"); }},
      {"empty body", [] { decode<ProfileResponse>(""); }},
      {"trailing garbage", [] { decode<ProfileResponse>("{} x"); }},
      {"invalid UTF-8 inside a string", [] { decode<ProfileResponse>("{\"email\":\"\xff\"}"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Every case must throw DecodingError specifically; another exception type fails the
    // expectation.
    EXPECT_THROW(c.decodeIt(), DecodingError);
  }
}

TEST(WireRecords, ErrorNamesTheMember) {
  try {
    decode<SignalsOverlayResponse>(R"({"stocks":[{"p":1},{"p":"2"}]})");
    FAIL() << "decoded";
  } catch (const DecodingError& e) {
    // The path joins the array index and the member name: the second row's price, written as the
    // string "2", is reported as stocks[1].p.
    EXPECT_NE(std::string(e.what()).find("stocks[1].p"), std::string::npos) << e.what();
  }
}

// An absent member and an explicit null both give nullopt, at the top level and inside a row.
TEST(WireRecords, AbsentAndNullMembersGiveNoValue) {
  EXPECT_EQ(decode<SignalsOverlayResponse>("{}").stocks, std::nullopt);
  EXPECT_EQ(decode<SignalsOverlayResponse>(R"({"stocks":null})").stocks, std::nullopt);
  EXPECT_EQ(decode<WatchlistsResponse>("{}").watchlists, std::nullopt);
  EXPECT_EQ(decode<PortfolioSnapshotResponse>(R"({"summary":null})").summary, std::nullopt);

  auto row = decode<SignalsOverlayResponse>(
                 R"({"stocks":[{"t":"A","n":null,"p":null,"chg":null,"sig":null,"sc":null}]})")
                 .stocks->at(0);
  // Row fields are listed in the order t, n, p, chg, sig, sc; every field except the ticker is
  // empty here.
  EXPECT_EQ(row, (SignalsOverlayResponse::Row{"A", {}, {}, {}, {}, {}}));
}

TEST(WireRecords, DecodesEveryMemberAndIgnoresUnknownOnes) {
  auto snapshot = decode<PortfolioSnapshotResponse>(
      R"({"summary":{"totalValue":12500.5,"totalPnl":-3,"totalReturn":4.25,"alpha":0.1,
          "holdingCount":12,"sourceLabel":"Broker","extra":[1,2]},"other":{"x":1}})");
  ASSERT_TRUE(snapshot.summary);
  // The Summary fields are totalValue, totalPnl, totalReturn, alpha, holdingCount and sourceLabel.
  // "extra" and the top-level "other" are ignored.
  EXPECT_EQ(*snapshot.summary,
            (PortfolioSnapshotResponse::Summary{12500.5, -3.0, 4.25, 0.1, 12, "Broker"}));

  // 12.0 is accepted and read as 12, whereas 12.5 in the rejected cases fails.
  EXPECT_EQ(decode<PortfolioSnapshotResponse>(R"({"summary":{"holdingCount":12.0}})")
                .summary->holdingCount,
            12)
      << "an integral value written with a fraction is still an integer";
  // The lowest signed 64-bit value decodes exactly.
  EXPECT_EQ(
      decode<PortfolioSnapshotResponse>(R"({"summary":{"holdingCount":-9223372036854775808}})")
          .summary->holdingCount,
      INT64_MIN);

  // The unknown member "z" is skipped, and the integer 120 is read as the price 120.0.
  auto signals = decode<SignalsOverlayResponse>(
      R"({"stocks":[{"t":"NVDA","n":"NVIDIA","p":120,"chg":-1.5,"sig":"Strong Buy","sc":9.1,"z":0}]})");
  EXPECT_EQ(signals.stocks->at(0),
            (SignalsOverlayResponse::Row{"NVDA", "NVIDIA", 120.0, -1.5, "Strong Buy", 9.1}));

  auto lists = decode<WatchlistsResponse>(
      R"({"watchlists":[{"id":"w1","name":"Tech","tickers":["NVDA","AAPL"],
          "created_at":"2025-01-02T03:04:05.123Z","owner":"u"},{}]})");
  ASSERT_EQ(lists.watchlists->size(), 2u);
  EXPECT_EQ(lists.watchlists->at(0),
            (WatchlistsResponse::Watchlist{"w1", "Tech", std::vector<std::string>{"NVDA", "AAPL"},
                                           "2025-01-02T03:04:05.123Z"}));
  EXPECT_EQ(lists.watchlists->at(1), WatchlistsResponse::Watchlist{});

  EXPECT_EQ(decode<ProfileResponse>(R"({"user_id":"u1","email":"a@b.c","is_admin":false})"),
            (ProfileResponse{"u1", "a@b.c", false}));
  EXPECT_EQ(decode<SaveReportResponse>(R"({"id":"r9","success":true})"),
            (SaveReportResponse{"r9", true}));
}

// Any well-formed JSON value is accepted, including values that are not objects; only text that
// does not parse throws.
TEST(WireRecords, EmptyResponseAcceptsAnyJSONDocument) {
  for (const char* body : {"{}", "[]", "null", "\"text\"", "42", R"({"ok":true})"}) {
    SCOPED_TRACE(body);
    EXPECT_NO_THROW(decode<EmptyResponse>(body));
  }
  EXPECT_THROW(decode<EmptyResponse>("plain text"), DecodingError);
}

// The expected strings fix the member order. A nullopt messages is left out entirely, while an
// empty vector writes "messages":[], and an empty ticker is still written.
TEST(WireRecords, RequestsAreWrittenInTableOrder) {
  struct Case {
    const char* label;
    std::string json;
    std::string expected;
  } cases[] = {
      {"portfolio", PortfolioSnapshotRequest{"u1", true}.toJSON().dump(),
       R"({"user_id":"u1","aggregate":true})"},
      {"alert patch", EventAlertsPatchRequest{"a1", "u1", false}.toJSON().dump(),
       R"({"id":"a1","user_id":"u1","is_active":false})"},
      {"report without messages",
       SaveReportRequest{"u1", "NVDA", "T", "C", "chat", std::nullopt}.toJSON().dump(),
       R"({"user_id":"u1","ticker":"NVDA","title":"T","content":"C","kind":"chat"})"},
      {"report with no messages",
       SaveReportRequest{"u1", "NVDA", "T", "C", "chat", std::vector<SaveReportRequest::Message>{}}
           .toJSON()
           .dump(),
       R"({"user_id":"u1","ticker":"NVDA","title":"T","content":"C","kind":"chat","messages":[]})"},
      {"report with messages",
       SaveReportRequest{"u1", "", "T", "C", "chat",
                         std::vector<SaveReportRequest::Message>{{"user", "q"}, {"assistant", "a"}}}
           .toJSON()
           .dump(),
       R"({"user_id":"u1","ticker":"","title":"T","content":"C","kind":"chat","messages":[{"role":"user","content":"q"},{"role":"assistant","content":"a"}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.json, c.expected);
  }
}

// The user id bytes are not valid UTF-8, so nlohmann::json's dump throws type_error instead of
// writing them.
TEST(WireRecords, TextThatIsNotUTF8CannotBeEncoded) {
  PortfolioSnapshotRequest request{"\xff\xfe", true};
  EXPECT_THROW(request.toJSON().dump(), nlohmann::json::type_error);
}

}  // namespace
}  // namespace nb
