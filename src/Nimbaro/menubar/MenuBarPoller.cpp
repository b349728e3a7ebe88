/*
 * Keeps the menu-bar data fresh. Three coroutine loops, one each for the portfolio, the top
 * signals and the first watchlist, refresh from the service and then sleep for an interval set by
 * New York market hours and an optional override. Each good answer is published through the
 * poller's observable fields and stored in the snapshot cache and, when there is one, the shared
 * defaults suite. The loops run only while the menu-bar setting is on: make() subscribes to that
 * switch, which starts or stops them on the main executor, and to system wakes, which cut the
 * current sleeps short. Each loop has its own sleep slot, so a wake can reach every loop whatever
 * state it is in.
 */
#include "Nimbaro/menubar/MenuBarPoller.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/menubar/PortfolioSnapshotCache.hpp"
#include "Nimbaro/service/APIClient.hpp"
#include "Nimbaro/service/APIError.hpp"
#include "Nimbaro/shared/AppGroupContainer.hpp"
#include "Nimbaro/shared/Log.hpp"
#include "Nimbaro/web/UserIdScript.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "platform/async/Cancellation.hpp"
#include "platform/async/Executor.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/ZonedCalendar.hpp"
#include "platform/power/SystemWakeMonitor.hpp"
#include "platform/web/WebView.hpp"

namespace nb {

namespace {

std::string describe(const std::exception_ptr& error) {
  return failureDescription(error, "unknown error");
}

// Rethrows the error to look at its type: only an APIError of kind unauthenticated is true, and
// every other exception is false.
bool isUnauthenticated(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const APIError& e) {
    return e.kind() == APIError::Kind::unauthenticated;
  } catch (...) {
    return false;
  }
}

// Callers pass only positive values. An override above maximumIntervalSeconds is cut down to that
// maximum.
std::uint64_t clampedSeconds(std::int64_t seconds) {
  return std::min<std::uint64_t>(static_cast<std::uint64_t>(seconds),
                                 MenuBarPoller::maximumIntervalSeconds);
}

}  // namespace

// The client is captured by raw pointer, so it must outlive the returned services.
MenuBarPoller::Services MenuBarPoller::Services::forClient(
    APIClient& client, std::shared_ptr<DefaultsSuite> sharedDefaults) {
  Services s;
  APIClient* c = &client;
  s.portfolioSnapshot = [c](PortfolioSnapshotRequest body) {
    return c->post<PortfolioSnapshotResponse>("/api/portfolio/snapshot", std::move(body));
  };
  s.signalsOverlay = [c](std::int64_t limit) { return c->fetchSignalsOverlay(limit); };
  s.watchlists = [c](std::string userId) { return c->fetchWatchlists(std::move(userId)); };
  s.sessionToken = [c] { return c->bearerToken(); };
  // The view is read from the shared web state on each call, so every refresh asks whichever
  // dashboard view exists at that moment.
  s.dashboardView = [] { return WebState::shared().webView(); };
  s.sharedDefaults = std::move(sharedDefaults);
  s.observeWakes = [](std::function<void()> handler) {
    return SystemWakeMonitor::shared().observe(
        [handler = std::move(handler)](SystemWakeMonitor::Reason) { handler(); });
  };
  return s;
}

MenuBarPoller& MenuBarPoller::shared() {
  // Built once, on first use, over the shared settings, cache and app-group defaults, and held for
  // the life of the process.
  static std::shared_ptr<MenuBarPoller> poller =
      make(SettingsStore::shared(), PortfolioSnapshotCache::shared(),
           Services::forClient(APIClient::shared(), AppGroupContainer::defaults()));
  return *poller;
}

// Building only through make() (PrivateTag) matters because the subscriptions call
// weak_from_this(), which is empty until a shared_ptr owns the object; inside the constructor it
// would still be empty.
std::shared_ptr<MenuBarPoller> MenuBarPoller::make(SettingsStore& settings,
                                                   PortfolioSnapshotCache& cache,
                                                   Services services) {
  auto poller = std::make_shared<MenuBarPoller>(PrivateTag{}, settings, cache, std::move(services));
  poller->subscribeToSwitch();
  poller->subscribeToWakes();
  return poller;
}

MenuBarPoller::MenuBarPoller(PrivateTag, SettingsStore& settings, PortfolioSnapshotCache& cache,
                             Services services)
    : snapshot(cache.snapshot, this),
      topSignals(cache.topSignals, this),
      watchlist(cache.watchlist, this),
      lastError(std::nullopt, this),
      isLoading(false, this),
      lastSync(std::nullopt, this),
      settings_(settings),
      cache_(cache),
      services_(std::move(services)) {
  // The published values start from the cache and the shared last-sync time, so the item shows the
  // last stored snapshot before the first refresh answers.
  lastError = cache_.lastError;
  lastSync = services_.sharedDefaults ? AppGroupContainer::lastSync(*services_.sharedDefaults)
                                      : std::nullopt;
}

MenuBarPoller::~MenuBarPoller() {
  for (auto* task : {&portfolioTask_, &signalsTask_, &watchlistTask_}) {
    if (*task) task->value().cancel();
  }
}

void MenuBarPoller::subscribeToSwitch() {
  subscriptions_.push_back(settings_.menuBarEnabled.subscribeRemovingDuplicates(
      [this](const bool& enabled) { applyMenuBarEnabled(enabled); }));
}

void MenuBarPoller::subscribeToWakes() {
  if (!services_.observeWakes) return;
  std::weak_ptr<MenuBarPoller> weak = weak_from_this();
  subscriptions_.push_back(services_.observeWakes([weak] {
    if (auto self = weak.lock()) self->wakeLoops();
  }));
}

// Wakes are ignored while stopped. For each loop: while it is refreshing, the flag makes its next
// sleep return at once; while it sleeps, the timer is cancelled and the sleep resumed now.
void MenuBarPoller::wakeLoops() {
  if (!isRunning_) return;
  for (LoopSleep& sleep : sleeps_) {
    if (!sleep.waiting) {
      sleep.wakePending = true;  // inside a refresh: that one may predate the wake
    } else if (!sleep.waiting->isResumed()) {
      mainExecutor().cancelTimer(sleep.timer);
      sleep.waiting->resume();
    }
    // A sleep already over refreshes next anyway.
  }
}

// Start and stop run on the main executor, whichever thread reports the change; the weak pointer
// drops the request if the poller is gone by then.
void MenuBarPoller::applyMenuBarEnabled(bool enabled) {
  std::weak_ptr<MenuBarPoller> weak = weak_from_this();
  mainExecutor().post([weak, enabled] {
    auto self = weak.lock();
    if (!self) return;
    if (enabled) {
      self->start();
    } else {
      self->stop();
    }
  });
}

void MenuBarPoller::start() {
  if (isRunning_) return;
  // The setting is read again when the post runs. If "on" then "off" are both posted, start finds
  // the setting off, the loops never begin, and stop does nothing.
  if (!settings_.menuBarEnabled.get()) return;
  isRunning_ = true;
  Log::menuBar().info("poller starting");
  // Fresh loops refresh at once anyway.
  for (LoopSleep& sleep : sleeps_) sleep.wakePending = false;
  std::weak_ptr<MenuBarPoller> weak = weak_from_this();
  portfolioTask_ = spawn(loopTask(weak, Piece::portfolio));
  signalsTask_ = spawn(loopTask(weak, Piece::signals));
  watchlistTask_ = spawn(loopTask(weak, Piece::watchlist));
}

void MenuBarPoller::stop() {
  if (!isRunning_) return;
  isRunning_ = false;
  Log::menuBar().info("poller stopping");
  for (auto* task : {&portfolioTask_, &signalsTask_, &watchlistTask_}) {
    if (*task) task->value().cancel();
    // The handles are cleared so a later start spawns fresh loops.
    task->reset();
  }
}

// One-off refreshes apart from the loops: they run even while stopped, stop does not cancel them,
// and their tasks are not kept.
void MenuBarPoller::refreshNow() {
  std::weak_ptr<MenuBarPoller> weak = weak_from_this();
  (void)spawn(refreshTask(weak, Piece::portfolio));
  (void)spawn(refreshTask(weak, Piece::signals));
  (void)spawn(refreshTask(weak, Piece::watchlist));
}

Task<void> MenuBarPoller::loopTask(std::weak_ptr<MenuBarPoller> weak, Piece piece) {
  // The strong reference is held for the whole loop, so the poller lives until the loop ends
  // through cancellation.
  std::shared_ptr<MenuBarPoller> self = weak.lock();
  if (!self) co_return;
  switch (piece) {
    case Piece::portfolio:
      co_await self->runPortfolioLoop();
      break;
    case Piece::signals:
      co_await self->runSignalsLoop();
      break;
    case Piece::watchlist:
      co_await self->runWatchlistLoop();
      break;
  }
}

Task<void> MenuBarPoller::refreshTask(std::weak_ptr<MenuBarPoller> weak, Piece piece) {
  std::shared_ptr<MenuBarPoller> self = weak.lock();
  if (!self) co_return;
  switch (piece) {
    case Piece::portfolio:
      co_await self->refreshPortfolio();
      break;
    case Piece::signals:
      co_await self->refreshSignals();
      break;
    case Piece::watchlist:
      co_await self->refreshWatchlist();
      break;
  }
}

Task<void> MenuBarPoller::sleepSeconds(Piece piece, std::uint64_t seconds) {
  // A wake that came during the refresh is used up here and skips this sleep entirely.
  if (std::exchange(sleepOf(piece).wakePending, false)) co_return;
  std::function<void(Continuation<void>)> begin = [this, piece, seconds](Continuation<void> c) {
    LoopSleep& sleep = sleepOf(piece);
    sleep.waiting = c;
    sleep.timer = mainExecutor().postAfter(std::chrono::seconds(static_cast<std::int64_t>(seconds)),
                                           [c] { c.resume(); });
  };
  // Cancelling resumes the wait with CancellationError, which the catch below absorbs.
  std::function<void()> onCancel = [this, piece] {
    LoopSleep& sleep = sleepOf(piece);
    if (!sleep.waiting) return;
    mainExecutor().cancelTimer(sleep.timer);
    sleep.waiting->resumeThrowing(std::make_exception_ptr(CancellationError()));
  };
  try {
    co_await withCancellableContinuation<void>(std::move(begin), std::move(onCancel));
  } catch (const std::exception&) {
    // A cancelled or failed sleep just ends the wait; the loop checks for cancellation next.
  }
  // The slot is cleared on every exit, so wakeLoops sees this loop as not sleeping.
  sleepOf(piece).waiting.reset();
}

Task<void> MenuBarPoller::runPortfolioLoop() {
  while (true) {
    // The first pass refreshes at once; cancellation is checked before every refresh.
    const bool cancelled = co_await isCancelled();
    if (cancelled) co_return;
    co_await refreshPortfolio();
    // No back-off: after a failure the loop sleeps its usual interval.
    const std::uint64_t seconds = portfolioIntervalSeconds(
        settings_.menuBarPollSecondsOverride.get(), isMarketHours(Date::now()));
    co_await sleepSeconds(Piece::portfolio, seconds);
  }
}

Task<void> MenuBarPoller::runSignalsLoop() {
  while (true) {
    const bool cancelled = co_await isCancelled();
    if (cancelled) co_return;
    // At a launch the page is about to sign in: the launch's first signals call waits a little
    // for its token rather than go out bare for nothing, then goes with or without one.
    if (std::exchange(firstSignalsCall_, false) && services_.sessionToken) {
      co_await awaitFirstSessionToken();
    }
    co_await refreshSignals();
    const std::uint64_t seconds = signalsIntervalSeconds(settings_.menuBarPollSecondsOverride.get(),
                                                         isMarketHours(Date::now()));
    co_await sleepSeconds(Piece::signals, seconds);
  }
}

Task<void> MenuBarPoller::runWatchlistLoop() {
  while (true) {
    const bool cancelled = co_await isCancelled();
    if (cancelled) co_return;
    co_await refreshWatchlist();
    co_await sleepSeconds(Piece::watchlist, watchlistIntervalSeconds);
  }
}

// With no override, the interval is 30 seconds during market hours and 300 outside them. Any
// positive override is used as it is, up to the maximum; zero or a negative value keeps the
// defaults.
std::uint64_t MenuBarPoller::portfolioIntervalSeconds(std::int64_t override, bool marketHours) {
  if (override > 0) return clampedSeconds(override);
  return marketHours ? 30 : 300;
}

std::uint64_t MenuBarPoller::signalsIntervalSeconds(std::int64_t override, bool marketHours) {
  // Signals are never asked more often than every 60 seconds: an override of 10 gives 60, and 120
  // stays 120.
  if (override > 0) return clampedSeconds(std::max<std::int64_t>(override, 60));
  return marketHours ? 60 : 300;
}

bool MenuBarPoller::isMarketHours(Date date) {
  static const ZonedCalendar newYork("America/New_York");
  const ZonedCalendar::Components c = newYork.components(date);
  // Only weekdays 2 through 6 in the calendar's numbering are accepted.
  if (c.weekday < 2 || c.weekday > 6) return false;
  const int minutes = c.hour * 60 + c.minute;
  // 570 minutes is 9:30 and 960 is 16:00, New York time: 9:29 is outside, 9:30 is inside, and
  // 16:00 is outside.
  return minutes >= 570 && minutes < 960;
}

Task<std::optional<std::string>> MenuBarPoller::currentUserId() {
  // With no dashboardView service the script gets a null view.
  std::shared_ptr<WebView> view = services_.dashboardView ? services_.dashboardView() : nullptr;
  return UserIdScript::currentUserId(std::move(view));
}

// Asks for the token every tokenLookSeconds until one comes or firstSignalsTokenWaitSeconds have
// passed. The last step is shortened to the time left, so the wait never overruns the deadline.
Task<void> MenuBarPoller::awaitFirstSessionToken() {
  const auto deadline = mainExecutor().now() + std::chrono::seconds(firstSignalsTokenWaitSeconds);
  while (true) {
    const std::optional<std::string> token = co_await services_.sessionToken();
    if (token) co_return;
    const auto left = deadline - mainExecutor().now();
    if (left <= Duration::zero()) co_return;
    const Duration step = std::min<Duration>(left, std::chrono::seconds(tokenLookSeconds));
    try {
      co_await sleepFor(step);
    } catch (const std::exception&) {
      co_return;  // stopped: the call goes out and observes the cancellation itself
    }
  }
}

Task<void> MenuBarPoller::refreshPortfolio() {
  const std::optional<std::string> userId = co_await currentUserId();
  // With no signed-in user the refresh does nothing at all; isLoading and the error stay as they
  // were.
  if (!userId) co_return;
  isLoading = true;

  std::optional<PortfolioSnapshotResponse> answer;
  std::exception_ptr failure;
  // Arguments of awaited calls are named locals: g++ 12 frees temporaries of a co_await
  // expression twice.
  const PortfolioSnapshotRequest request{*userId, true};
  try {
    PortfolioSnapshotResponse response = co_await services_.portfolioSnapshot(request);
    answer = std::move(response);
  } catch (...) {
    failure = std::current_exception();
  }

  if (answer) {
    PortfolioSnapshot next;
    next.sourceLabel = "Portfolio";
    // A missing summary, or missing fields in it, give zeros and the label "Portfolio". A zero
    // total value makes the item show the chart symbol.
    if (const auto& summary = answer->summary) {
      next.totalValue = summary->totalValue.value_or(0);
      next.totalPnl = summary->totalPnl.value_or(0);
      next.totalReturn = summary->totalReturn.value_or(0);
      next.holdingCount = summary->holdingCount.value_or(0);
      if (summary->sourceLabel) next.sourceLabel = *summary->sourceLabel;
    }
    // The daily change is always set to zero here.
    next.dailyChange = 0;
    next.dailyChangePct = 0;
    const Date now = Date::now();
    next.updatedAt = now;

    // Every good answer is published and stored, the same figures included: the record's
    // update time and the shared last-sync time are what the widgets and the next start show
    // as "updated"; the label, the glance and the index compare before they redraw.
    snapshot = next;
    lastError = std::nullopt;
    lastSync = now;
    cache_.snapshot = next;
    if (services_.sharedDefaults) {
      AppGroupContainer::write(next, AppGroupContainer::kPortfolioSnapshotKey,
                               *services_.sharedDefaults);
      AppGroupContainer::markSynced(*services_.sharedDefaults);
    }
    cache_.lastError = std::nullopt;
    Log::menuBar().info("portfolio refreshed: %.*f", 2, next.totalValue);
  } else if (isUnauthenticated(failure)) {
    // The service refused the session: the hint to sign in is the glance's, not an error
    // text.
    lastError = std::nullopt;
  } else {
    const std::string text = describe(failure);
    // The text goes to both the published and the cached error. The last good snapshot stays
    // shown.
    lastError = text;
    cache_.lastError = text;
    Log::menuBar().error("portfolio fetch failed: %s", text.c_str());
  }
  isLoading = false;
}

Task<void> MenuBarPoller::refreshSignals() {
  // The signals need no signed-in user: the call goes out with or without a session token.
  firstSignalsCall_ = false;
  std::optional<std::vector<SignalsOverlayResponse::Row>> rows;
  std::exception_ptr failure;
  const std::int64_t limit = signalsLimit;
  try {
    std::vector<SignalsOverlayResponse::Row> answer = co_await services_.signalsOverlay(limit);
    rows = std::move(answer);
  } catch (...) {
    failure = std::current_exception();
  }

  // A failure is only logged: the previous rows and lastError stay as they were.
  if (!rows) {
    if (isUnauthenticated(failure)) {
      Log::menuBar().error("signals overlay 401 — not expected");
    } else {
      Log::menuBar().error("signals fetch failed: %s", describe(failure).c_str());
    }
    co_return;
  }

  std::vector<SignalRow> next;
  for (const SignalsOverlayResponse::Row& row : *rows) {
    // Rows without a ticker are dropped. Missing fields default to a price and score of 0 and the
    // signal "Neutral".
    if (!row.t || row.t->empty()) continue;
    SignalRow s;
    s.ticker = *row.t;
    s.companyName = row.n;
    s.price = row.p.value_or(0);
    s.changePct = row.chg.value_or(0);
    s.signal = row.sig.value_or("Neutral");
    s.score = row.sc.value_or(0);
    next.push_back(std::move(s));
  }
  topSignals = next;
  cache_.topSignals = next;
  if (services_.sharedDefaults) {
    AppGroupContainer::write(next, AppGroupContainer::kTopSignalsKey, *services_.sharedDefaults);
  }
  // A good answer clears the cached error, as the other refreshes do.
  cache_.lastError = std::nullopt;
}

Task<void> MenuBarPoller::refreshWatchlist() {
  const std::optional<std::string> userId = co_await currentUserId();
  if (!userId) co_return;

  std::optional<std::vector<WatchlistsResponse::Watchlist>> lists;
  std::exception_ptr failure;
  const std::string id = *userId;
  try {
    std::vector<WatchlistsResponse::Watchlist> answer = co_await services_.watchlists(id);
    lists = std::move(answer);
  } catch (...) {
    failure = std::current_exception();
  }

  if (!lists) {
    // A refused session is silent here; the portfolio refresh already leaves the sign-in hint to
    // the glance.
    if (!isUnauthenticated(failure)) {
      Log::menuBar().error("watchlist fetch failed: %s", describe(failure).c_str());
    }
    co_return;
  }

  std::vector<std::string> tickers;
  // Only the first watchlist counts, cut to watchlistLimit. No lists, or a first list without
  // tickers, gives an empty watchlist.
  if (!lists->empty() && lists->front().tickers) tickers = *lists->front().tickers;
  if (tickers.size() > watchlistLimit) tickers.resize(watchlistLimit);

  // When the cached signals name a ticker more than once, the first row (the highest score,
  // as the client orders them) enriches the watchlist row.
  std::map<std::string, const SignalRow*> lookup;
  // emplace keeps the first row for a repeated ticker. Nothing is awaited between here and the
  // lookups, so the pointers into cache_.topSignals stay valid.
  for (const SignalRow& row : cache_.topSignals) lookup.emplace(row.ticker, &row);

  std::vector<WatchlistRow> next;
  next.reserve(tickers.size());
  for (const std::string& ticker : tickers) {
    WatchlistRow w;
    w.ticker = ticker;
    // A ticker with no signal row keeps only its ticker; the other fields keep their defaults.
    if (auto it = lookup.find(ticker); it != lookup.end()) {
      const SignalRow& s = *it->second;
      w.companyName = s.companyName;
      w.price = s.price;
      w.changePct = s.changePct;
      w.signal = s.signal;
      w.score = s.score;
    }
    next.push_back(std::move(w));
  }
  // Published also when it is empty or the same as before.
  watchlist = next;
  cache_.watchlist = next;
  if (services_.sharedDefaults) {
    AppGroupContainer::write(next, AppGroupContainer::kWatchlistKey, *services_.sharedDefaults);
  }
  cache_.lastError = std::nullopt;
}

}  // namespace nb
