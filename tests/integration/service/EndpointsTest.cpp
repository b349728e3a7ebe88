// Every endpoint against the local service's sample data.
#include "integration/service/ServiceTestSupport.hpp"

namespace nb::test {
namespace {

using Kind = APIError::Kind;
constexpr const char* kUser = "user_2nbTestTrader";

using Endpoints = ServiceClientTest;

// Turns rows into their tickers, writing "?" for a row without one, so a missing ticker shows in
// the failure message instead of shifting the list.
std::vector<std::string> tickers(const std::vector<SignalsOverlayResponse::Row>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.t.value_or("?"));
  return out;
}

TEST_F(Endpoints, TopSignalsAreFilteredOrderedAndCut) {
  // Rows without a signal or a price above 0 (META, GOOGL, INTC) are dropped; a missing score
  // counts as 0; AAPL and AMD tie and keep the service's order.
  const std::vector<std::string> all = {"NVDA", "AAPL", "AMD", "COST", "MSFT",
                                        "AMZN", "JPM",  "XOM", "TSLA"};
  // Each limit is a separate request; a limit of 0 must give an empty list, not an error.
  struct Case {
    std::int64_t limit;
    std::vector<std::string> expected;
  } cases[] = {
      {10, all},
      {3, {"NVDA", "AAPL", "AMD"}},
      {0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    auto rows = run(client_->fetchSignalsOverlay(c.limit));
    EXPECT_EQ(tickers(rows), c.expected);
  }
  // The first recorded request carries only type=stocks and no limit, so the filtering, ordering
  // and cut happen on the client.
  auto seen = service().requests("/api/data/signals-overlay");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0]["query"], (nlohmann::json{{"type", "stocks"}}));

  // With limit 1 only the top row after ordering remains; every field of it is compared.
  auto first = run(client_->fetchSignalsOverlay(1));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0],
            (SignalsOverlayResponse::Row{"NVDA", "NVIDIA Corp.", 131.26, 3.87, "STRONG BUY", 9.2}));
}

TEST_F(Endpoints, TopSignalsFailuresPassUnchanged) {
  // In wrong-shape mode the whole answer fails to decode, even though only some rows are
  // malformed.
  service().fail("/api/data/signals-overlay", {{"mode", "wrong-shape"}});
  auto error = failure(client_->fetchSignalsOverlay(10));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), Kind::decode) << "one bad row fails the whole answer";

  service().reset();
  // A stocks member that is null decodes as an empty list, not as a failure.
  service().fail("/api/data/signals-overlay", {{"status", 200}, {"body", R"({"stocks":null})"}});
  EXPECT_TRUE(run(client_->fetchSignalsOverlay(10)).empty());
}

TEST_F(Endpoints, Watchlists) {
  auto lists = run(client_->fetchWatchlists(kUser));
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0],
            (WatchlistsResponse::Watchlist{"wl_core", "Core holdings",
                                           std::vector<std::string>{"AAPL", "MSFT", "NVDA", "COST"},
                                           "2025-11-04T14:22:31.000Z"}));
  EXPECT_EQ(lists[1].tickers, (std::vector<std::string>{"AMD", "TSLA", "META"}));
  // The user is sent as the user_id query parameter.
  EXPECT_EQ(service().requests("/api/watchlists")[0]["query"],
            (nlohmann::json{{"user_id", kUser}}));

  // An unknown user gets an empty list, not an error.
  EXPECT_TRUE(run(client_->fetchWatchlists("someone_else")).empty());
  // An answer of {} with no watchlists member also gives an empty list.
  service().fail("/api/watchlists", {{"status", 200}, {"body", "{}"}});
  EXPECT_TRUE(run(client_->fetchWatchlists(kUser)).empty()) << "no watchlists member";
}

TEST_F(Endpoints, Profile) {
  auto profile = run(client_->get<ProfileResponse>("/api/profile"));
  EXPECT_EQ(profile, (ProfileResponse{kUser, "trader@example.com", false}));
  // The profile request sends no query parameters at all.
  EXPECT_EQ(service().requests("/api/profile")[0]["query"], nlohmann::json::object());
}

TEST_F(Endpoints, PortfolioSnapshot) {
  auto answer = run(client_->post<PortfolioSnapshotResponse>(
      "/api/portfolio/snapshot", PortfolioSnapshotRequest{kUser, true}));
  // summary is optional in the response, so it is checked before it is dereferenced.
  ASSERT_TRUE(answer.summary);
  EXPECT_EQ(*answer.summary, (PortfolioSnapshotResponse::Summary{184230.55, 2314.2, 12.84, 3.1, 12,
                                                                 "Interactive Brokers"}));
  service().fail("/api/portfolio/snapshot", {{"mode", "wrong-shape"}});
  auto error = failure(client_->post<PortfolioSnapshotResponse>(
      "/api/portfolio/snapshot", PortfolioSnapshotRequest{kUser, true}));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind(), Kind::decode);
}

TEST_F(Endpoints, SaveReport) {
  SaveReportRequest report{
      kUser,
      "NVDA",
      "NVDA at a glance",
      "Momentum stays strong.",
      "chat",
      std::vector<SaveReportRequest::Message>{{"user", "How is NVDA?"}, {"assistant", "Strong."}}};
  auto answer = run(client_->post<SaveReportResponse>("/api/research/reports", report));
  EXPECT_EQ(answer.success, true);
  ASSERT_TRUE(answer.id);
  // state() returns what the service has stored, so this checks what it actually received, not
  // only its answer.
  auto saved = service().state()["reports"];
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0]["title"], "NVDA at a glance");
  EXPECT_EQ(saved[0]["messages"].size(), 2u);

  // With messages left unset, the second saved report has no messages member at all.
  report.messages.reset();
  run(client_->post<SaveReportResponse>("/api/research/reports", report));
  saved = service().state()["reports"];
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_FALSE(saved[1].contains("messages"));
}

TEST_F(Endpoints, MuteAlert) {
  // Only the call's completion is awaited; the change is checked through the service's stored
  // state.
  run(client_->patch("/api/push/event-alerts",
                     EventAlertsPatchRequest{"alert_fomc", kUser, false}));
  EXPECT_EQ(service().state()["alerts"]["alert_fomc"]["is_active"], false);
  // Only the named alert changes; the other alert stays active.
  EXPECT_EQ(service().state()["alerts"]["alert_cpi"]["is_active"], true);

  auto error = failure(
      client_->patch("/api/push/event-alerts", EventAlertsPatchRequest{"no_such", kUser, false}));
  ASSERT_TRUE(error);
  // An unknown alert id is an HTTP failure that keeps its 404 status.
  EXPECT_EQ(error->kind(), Kind::http);
  EXPECT_EQ(error->status(), 404);
}

}  // namespace
}  // namespace nb::test
