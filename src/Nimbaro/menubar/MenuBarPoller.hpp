#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/service/PortfolioSnapshotRequest.hpp"
#include "Nimbaro/service/PortfolioSnapshotResponse.hpp"
#include "Nimbaro/service/SignalsOverlayResponse.hpp"
#include "Nimbaro/service/WatchlistsResponse.hpp"
#include "Nimbaro/shared/PortfolioSnapshot.hpp"
#include "Nimbaro/shared/SignalRow.hpp"
#include "Nimbaro/shared/WatchlistRow.hpp"
#include "platform/async/Continuation.hpp"
#include "platform/async/Task.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Published.hpp"

namespace nb {

class APIClient;
class DefaultsSuite;
class PortfolioSnapshotCache;
class SettingsStore;
class WebView;

// The model of the menu-bar glance: keeps the portfolio snapshot, the top signals and the
// first watchlist fresh while the menu-bar item is enabled. Three independent loops (refresh,
// then sleep) run as tasks on the main executor; the portfolio and signals loops sleep less
// during US market hours unless the user fixed an interval. Every result is published, kept in
// the snapshot cache and written to the shared container for the widgets. Main thread only.
class MenuBarPoller : public ObservableObject, public std::enable_shared_from_this<MenuBarPoller> {
 public:
  // What the poller talks to. forClient() binds the service calls to a client and the user id
  // to the shared web state's dashboard view; tests give their own.
  struct Services {
    std::function<Task<PortfolioSnapshotResponse>(PortfolioSnapshotRequest)> portfolioSnapshot;
    std::function<Task<std::vector<SignalsOverlayResponse::Row>>(std::int64_t limit)>
        signalsOverlay;
    std::function<Task<std::vector<WatchlistsResponse::Watchlist>>(std::string userId)> watchlists;
    // The session token the next call would carry, from the cache or asked of the page (none:
    // the page has given none yet). Only the first signals call of a launch waits for one.
    // Unset: no call waits.
    std::function<Task<std::optional<std::string>>()> sessionToken;
    // The dashboard web view the signed-in user's id is read from (null: none right now).
    std::function<std::shared_ptr<WebView>()> dashboardView;
    // The shared container's suite the records and the last-sync time go to.
    std::shared_ptr<DefaultsSuite> sharedDefaults;
    // Calls the handler each time the machine resumes from a suspend or the wall clock jumps,
    // until the subscription goes. Unset: no such news.
    std::function<Subscription(std::function<void()>)> observeWakes;

    static Services forClient(APIClient& client, std::shared_ptr<DefaultsSuite> sharedDefaults);
  };

  static constexpr std::int64_t signalsLimit = 10;
  static constexpr std::size_t watchlistLimit = 8;
  // The longest sleep a loop takes; a larger fixed interval is cut to it.
  static constexpr std::uint64_t maximumIntervalSeconds = 9'000'000'000ULL;
  // The first signals call of a launch waits at most this long for the page's session token,
  // looking again every tokenLookSeconds, and then goes out with or without one.
  static constexpr std::uint64_t firstSignalsTokenWaitSeconds = 10;
  static constexpr std::uint64_t tokenLookSeconds = 1;

  // The process's poller on SettingsStore::shared(), PortfolioSnapshotCache::shared(),
  // APIClient::shared() and the shared container; made on first use and kept.
  static MenuBarPoller& shared();

  // Seeds the state from the cache and the suite's last-sync time, then subscribes to the
  // menu-bar switch (repeated equal values skipped): each value starts or stops the poller
  // from a job of its own on the main executor.
  static std::shared_ptr<MenuBarPoller> make(SettingsStore& settings, PortfolioSnapshotCache& cache,
                                             Services services);

  struct PrivateTag {};
  MenuBarPoller(PrivateTag, SettingsStore& settings, PortfolioSnapshotCache& cache,
                Services services);
  ~MenuBarPoller();
  MenuBarPoller(const MenuBarPoller&) = delete;
  MenuBarPoller& operator=(const MenuBarPoller&) = delete;

  Published<PortfolioSnapshot> snapshot;
  Published<std::vector<SignalRow>> topSignals;
  Published<std::vector<WatchlistRow>> watchlist;
  // The text of the last failed portfolio refresh; none when none.
  Published<std::optional<std::string>> lastError;
  // True while a portfolio refresh waits for the service.
  Published<bool> isLoading;
  Published<std::optional<Date>> lastSync;

  bool isRunning() const { return isRunning_; }

  // Starts the three loops unless they run already or the menu-bar item is disabled; logs
  // "poller starting".
  void start();
  // Cancels the loops when they run; logs "poller stopping".
  void stop();
  // Runs each refresh once at once, beside the loops, running or not.
  void refreshNow();
  // The switch's handler: start() or stop() from a job of its own.
  void applyMenuBarEnabled(bool enabled);
  // After a suspend or a jump of the wall clock: each running loop ends the sleep under way
  // and refreshes at once (a loop inside a refresh refreshes again right after it), then
  // follows its intervals again.
  void wakeLoops();

  // Monday to Friday, 09:30 inclusive to 16:00 exclusive, New York wall-clock time.
  static bool isMarketHours(Date date);
  // The loops' sleeps in seconds for a fixed interval (0 or less: automatic).
  static std::uint64_t portfolioIntervalSeconds(std::int64_t override, bool marketHours);
  static std::uint64_t signalsIntervalSeconds(std::int64_t override, bool marketHours);
  static constexpr std::uint64_t watchlistIntervalSeconds = 300;
  // The signed-in user's id from the dashboard page (the application's one user-id script),
  // none without a page or a signed-in user. Nothing is kept: every call asks the page anew,
  // so a sign-out or another user signing in shows at the next refresh.
  Task<std::optional<std::string>> currentUserId();

  // One refresh each; none fails: each handles and logs its own errors.
  Task<void> refreshPortfolio();
  Task<void> refreshSignals();
  Task<void> refreshWatchlist();

  Task<void> runPortfolioLoop();
  Task<void> runSignalsLoop();
  Task<void> runWatchlistLoop();

 private:
  enum class Piece { portfolio, signals, watchlist };
  static Task<void> loopTask(std::weak_ptr<MenuBarPoller> weak, Piece piece);
  static Task<void> refreshTask(std::weak_ptr<MenuBarPoller> weak, Piece piece);
  // A loop's sleep: ends after `seconds`, on cancellation, or at once on a wake.
  Task<void> sleepSeconds(Piece piece, std::uint64_t seconds);
  // Waits at most firstSignalsTokenWaitSeconds for a session token.
  Task<void> awaitFirstSessionToken();
  void subscribeToSwitch();
  void subscribeToWakes();

  // What a loop's sleep can be woken through.
  struct LoopSleep {
    std::optional<Continuation<void>> waiting;
    std::uint64_t timer = 0;
    // A wake came while the loop was refreshing: its next sleep is skipped.
    bool wakePending = false;
  };
  LoopSleep& sleepOf(Piece piece) { return sleeps_[static_cast<std::size_t>(piece)]; }

  SettingsStore& settings_;
  PortfolioSnapshotCache& cache_;
  Services services_;
  std::optional<TaskHandle> portfolioTask_;
  std::optional<TaskHandle> signalsTask_;
  std::optional<TaskHandle> watchlistTask_;
  std::vector<Subscription> subscriptions_;
  bool isRunning_ = false;
  // No signals call of this launch has gone out yet: the signals loop's first turn waits for
  // the page's session token (refreshSignals() itself never waits).
  bool firstSignalsCall_ = true;
  std::array<LoopSleep, 3> sleeps_;
};

}  // namespace nb
