#pragma once

// A poller on fake service calls, a fake dashboard page and a fresh shared suite, driven by
// a ManualExecutor whose virtual clock starts at a chosen wall-clock time.

#include <chrono>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/menubar/MenuBarPoller.hpp"
#include "Nimbaro/menubar/PortfolioSnapshotCache.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/log/Logger.hpp"
#include "platform/web/FakeWebView.hpp"

namespace nb::test {

// One scripted answer: after `delay` of virtual time, the value or the error.
template <class T>
struct Reply {
  std::chrono::seconds delay{0};
  std::optional<T> value;
  std::exception_ptr error;
};

template <class T>
Task<T> deliver(Reply<T> reply) {
  if (reply.delay.count() > 0) co_await sleepFor(reply.delay);
  if (reply.error) std::rethrow_exception(reply.error);
  co_return *reply.value;
}

// What the fake service answers and what it was asked. An empty queue gives `fallback`.
struct FakeService {
  using Rows = std::vector<SignalsOverlayResponse::Row>;
  using Lists = std::vector<WatchlistsResponse::Watchlist>;

  std::deque<Reply<PortfolioSnapshotResponse>> portfolio;
  std::deque<Reply<Rows>> signals;
  std::deque<Reply<Lists>> watchlists;
  Reply<PortfolioSnapshotResponse> portfolioFallback{{}, PortfolioSnapshotResponse{}, nullptr};
  Reply<Rows> signalsFallback{{}, Rows{}, nullptr};
  Reply<Lists> watchlistsFallback{{}, Lists{}, nullptr};

  // The session token the client would send; none: the page has given none yet.
  std::optional<std::string> token = std::string("session-token");
  std::size_t tokenAsks = 0;

  std::vector<PortfolioSnapshotRequest> portfolioRequests;
  std::vector<std::int64_t> signalsLimits;
  std::vector<std::string> watchlistUsers;

  template <class T>
  static Reply<T> next(std::deque<Reply<T>>& queue, const Reply<T>& fallback) {
    if (queue.empty()) return fallback;
    Reply<T> r = std::move(queue.front());
    queue.pop_front();
    return r;
  }
};

inline Task<std::optional<std::string>> sessionTokenOf(std::shared_ptr<FakeService> fake) {
  ++fake->tokenAsks;
  co_return fake->token;
}

class PollerFixture {
 public:
  // 10:00 on Tuesday 3 March 2026 in New York (15:00 UTC).
  static constexpr double tuesdayMorning = 1772550000.0;

  explicit PollerFixture(double wallStart = tuesdayMorning, bool menuBarEnabled = true)
      : executor(wallStart) {
    static int counter = 0;
    suite = DefaultsSuite::open("nb.test.menubar." + std::to_string(++counter));
    settingsSuite = DefaultsSuite::open("nb.test.menubar.settings." + std::to_string(counter));
    settings = std::make_unique<SettingsStore>(settingsSuite);
    settings->menuBarEnabled = menuBarEnabled;
    page = FakeWebView::make();
    page->setResponder([this](const FakeWebView::Evaluation&) {
      return std::optional<FakeWebView::Answer>(userId
                                                    ? FakeWebView::Answer::result(*userId)
                                                    : FakeWebView::Answer::result(JSValue::null()));
    });
  }

  ~PollerFixture() {
    // A start still queued runs first, so that the stop finds the loops.
    executor.runUntilIdle();
    if (poller) poller->stop();
    executor.runUntilIdle();
    // Any refresh still waiting on the virtual clock ends when its timer fires.
    executor.advance(std::chrono::hours(1));
  }

  MenuBarPoller& make() {
    cache = std::make_unique<PortfolioSnapshotCache>(*suite);
    MenuBarPoller::Services s;
    std::shared_ptr<FakeService> fake = service;
    s.portfolioSnapshot = [fake](PortfolioSnapshotRequest r) {
      fake->portfolioRequests.push_back(r);
      return deliver(FakeService::next(fake->portfolio, fake->portfolioFallback));
    };
    s.signalsOverlay = [fake](std::int64_t limit) {
      fake->signalsLimits.push_back(limit);
      return deliver(FakeService::next(fake->signals, fake->signalsFallback));
    };
    s.watchlists = [fake](std::string user) {
      fake->watchlistUsers.push_back(user);
      return deliver(FakeService::next(fake->watchlists, fake->watchlistsFallback));
    };
    s.sessionToken = [fake] { return sessionTokenOf(fake); };
    s.dashboardView = [this]() -> std::shared_ptr<WebView> {
      if (!hasPage) return nullptr;
      return page;
    };
    s.sharedDefaults = suite;
    s.observeWakes = [this](std::function<void()> handler) {
      return wakes.connect([handler = std::move(handler)] { handler(); });
    };
    poller = MenuBarPoller::make(*settings, *cache, std::move(s));
    return *poller;
  }

  ManualExecutor executor;
  ScopedMainExecutor installed{executor};
  LogCapture log;
  std::shared_ptr<DefaultsSuite> suite;
  std::shared_ptr<DefaultsSuite> settingsSuite;
  std::unique_ptr<SettingsStore> settings;
  std::shared_ptr<FakeWebView> page;
  bool hasPage = true;
  std::optional<JSValue> userId = JSValue::string("user_42");
  std::shared_ptr<FakeService> service = std::make_shared<FakeService>();
  // What the system tells of a resume from suspend or a clock jump.
  Signal<> wakes;
  std::unique_ptr<PortfolioSnapshotCache> cache;
  std::shared_ptr<MenuBarPoller> poller;
};

inline SignalsOverlayResponse::Row signalRow(std::optional<std::string> t, double score = 5,
                                             std::optional<std::string> sig = "BUY") {
  SignalsOverlayResponse::Row r;
  r.t = std::move(t);
  r.n = r.t ? std::optional<std::string>(*r.t + " Corp.") : std::nullopt;
  r.p = 100;
  r.chg = 1.5;
  r.sig = std::move(sig);
  r.sc = score;
  return r;
}

inline WatchlistsResponse::Watchlist list(std::vector<std::string> tickers) {
  WatchlistsResponse::Watchlist w;
  w.id = "wl";
  w.tickers = std::move(tickers);
  return w;
}

}  // namespace nb::test
