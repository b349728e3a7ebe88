/*
 * Runs update checks and downloads as coroutines on the main thread and reports each step through
 * the UpdateUserDriver. The running session, a check or a download, is tracked in current_, and
 * currentIsUsers_ says whether the user sees it; the loop in schedule_ starts background checks
 * only while no session runs. checkForUpdateInformation reads the feed and records the check date
 * in the defaults suite. runUserCheck, runBackgroundCheck and runDownload turn its result, or a
 * failure, into driver calls, and cancellation at any await ends them without an error shown.
 */
#include "platform/updater/Updater.hpp"

#include "platform/async/Cancellation.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/log/Logger.hpp"
#include "platform/net/URLError.hpp"
#include "platform/net/URLSession.hpp"
#include "platform/updater/UpdateFeed.hpp"

namespace nb {

namespace {

const Logger& log() {
  static const Logger logger(Bundle::main().bundleIdentifier(), "updater");
  return logger;
}

// A URLError with the cancelled code is handled like a CancellationError: the work ends quietly
// and is not recorded as a check.
bool isCancellation(const URLError& e) {
  return e.code() == URLError::cancelled;
}

}  // namespace

// config_ is declared before downloader_, so it is already filled when downloader_ is built from
// its fields.
Updater::Updater(Configuration configuration)
    : config_(std::move(configuration)),
      downloader_(config_.session ? *config_.session : URLSession::shared(), config_.downloadFolder,
                  config_.publicEDKey) {
  if (!config_.defaults) throw std::invalid_argument("Updater needs a defaults suite");
  if (!config_.session) throw std::invalid_argument("Updater needs a URL session");
  if (!config_.userDriver) throw std::invalid_argument("Updater needs a user driver");
}

Updater::~Updater() {
  // The coroutines return at once on cancellation without touching this object.
  schedule_.cancel();
  current_.cancel();
}

bool Updater::automaticallyChecksForUpdates() const {
  return config_.defaults->boolValue(automaticChecksKey).value_or(true);
}

void Updater::setAutomaticallyChecksForUpdates(bool on) {
  config_.defaults->set(automaticChecksKey, on);
}

bool Updater::automaticallyDownloadsUpdates() const {
  return config_.defaults->boolValue(automaticDownloadsKey).value_or(false);
}

void Updater::setAutomaticallyDownloadsUpdates(bool on) {
  config_.defaults->set(automaticDownloadsKey, on);
}

std::optional<Date> Updater::lastUpdateCheckDate() const {
  return config_.defaults->date(lastCheckTimeKey);
}

void Updater::start() {
  // Once schedule_ holds a task, later calls return here.
  if (schedule_.valid()) return;
  schedule_ = spawn(runSchedule());
}

Task<void> Updater::runSchedule() {
  try {
    co_await sleepFor(firstCheckDelay);
    while (true) {
      // The settings are read each round, so a switch takes effect at the next tick. A round that
      // finds a session running is skipped, not deferred. Starting at 0 s, checks come at about 60
      // s, 3660 s, 7260 s and so on.
      if (automaticallyChecksForUpdates() && !sessionInProgress()) checkInBackground();
      co_await sleepFor(checkInterval);
    }
  } catch (const CancellationError&) {
    co_return;
  }
}

void Updater::checkForUpdates() {
  // The user's own check starts at once: a scheduled check (or the download it started) gives
  // way, so the command is never silently swallowed. A check or download the user already
  // sees keeps running.
  if (sessionInProgress()) {
    // If the user's visible check or download already runs, it is left alone; a background one is
    // cancelled before current_ is replaced.
    if (currentIsUsers_) return;
    current_.cancel();
  }
  currentIsUsers_ = true;
  current_ = spawn(runUserCheck());
}

void Updater::checkInBackground() {
  // A scheduled check never takes over a running session.
  if (sessionInProgress()) return;
  currentIsUsers_ = false;
  current_ = spawn(runBackgroundCheck());
}

Task<UpdateCheckResult> Updater::checkForUpdateInformation() {
  // These throw before any request, so a missing or disallowed feed or an unknown version records
  // no check date.
  if (!config_.feedURL) throw Error("No update feed is configured for this build.");
  if (!UpdateFeed::isAllowedURL(*config_.feedURL)) {
    throw Error("The update feed must be an https address: " + config_.feedURL->absoluteString());
  }
  if (!config_.currentVersion) throw Error("The running version of Nimbaro is unknown.");

  URLRequest request(*config_.feedURL);
  request.timeoutInterval = 60;
  request.maximumBodyBytes = maximumFeedBytes;
  if (!config_.userAgent.empty()) request.setValue(config_.userAgent, "User-Agent");
  // Every attempt to reach the feed is a check, whatever its outcome: the date says when
  // Nimbaro last tried, not when it last succeeded (a failure is shown or logged on its own).
  std::optional<std::pair<Data, HTTPURLResponse>> answer;
  try {
    answer.emplace(co_await config_.session->data(std::move(request)));
  } catch (const URLError& e) {
    // A cancelled request records nothing; any other transfer failure counts as a check before it
    // propagates.
    if (!isCancellation(e)) recordCheck();
    throw;
  }
  // The check is recorded before the status and XML checks, so a 404 or an unreadable feed still
  // moves the date.
  recordCheck();
  auto& [body, response] = *answer;
  if (response.statusCode != 200) {
    throw Error("The update feed answered with HTTP status " + std::to_string(response.statusCode) +
                ".");
  }
  std::vector<UpdateItem> items;
  try {
    items = UpdateFeed::parse(stringFromData(body));
  } catch (const UpdateFeed::Error& e) {
    throw Error(std::string("The update feed could not be read: ") + e.what());
  }

  UpdateCheckResult result;
  std::optional<UpdateItem> newest = UpdateFeed::newest(items);
  // Only a strictly higher version is an update: with 2.1.0 (57) running and the feed's newest
  // also 2.1.0 (57), result.update stays empty.
  if (newest && newest->version > *config_.currentVersion) result.update = std::move(newest);
  co_return result;
}

void Updater::recordCheck() {
  config_.defaults->set(lastCheckTimeKey, Date(mainExecutor().wallClockSeconds()));
}

Task<std::filesystem::path> Updater::downloadUpdate(UpdateItem item) {
  return downloader_.download(std::move(item));
}

Task<void> Updater::runUserCheck() {
  std::shared_ptr<UpdateUserDriver> driver = config_.userDriver;
  // The cancel action cancels whatever current_ holds when it is used, which is this check while
  // it runs.
  driver->showCheckInProgress([this] { current_.cancel(); });
  std::optional<UpdateCheckResult> result;
  std::string failure;
  try {
    result = co_await checkForUpdateInformation();
  } catch (const CancellationError&) {
    driver->dismiss();
    co_return;
  } catch (const URLError& e) {
    if (isCancellation(e)) {
      driver->dismiss();
      co_return;
    }
    failure = "The update feed could not be reached. " + e.localizedDescription();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // Cancellations returned above, so an empty result here always comes with a failure message.
  if (!result) {
    log().error("Update check failed: %s", failure.c_str());
    driver->showError(failure);
    co_return;
  }
  if (!result->update) {
    log().info("Update check: %s is up to date", config_.currentVersion->description().c_str());
    driver->showUpToDate(*config_.currentVersion);
    co_return;
  }
  const UpdateItem item = *result->update;
  log().info("Update check: %s is available", item.version.description().c_str());
  if (showIfNotInstallable(item)) co_return;
  // The action copies item so it outlives this coroutine; beginDownload drops it if another
  // session has started in the meantime.
  driver->showUpdateFound(item, *config_.currentVersion, [this, item] { beginDownload(item); });
}

bool Updater::showIfNotInstallable(const UpdateItem& item) {
  // Offering a download that can only be refused would send the user through it for nothing:
  // say at once that this build installs no update.
  const std::optional<std::string> problem = downloader_.keyProblem();
  if (!problem) return false;
  log().info("Update %s cannot be installed: %s", item.version.description().c_str(),
             problem->c_str());
  config_.userDriver->showUpdateNotInstallable(item, *config_.currentVersion, *problem);
  return true;
}

void Updater::beginDownload(const UpdateItem& item) {
  // This is called from a driver action, so a session started in the meantime wins and the click
  // does nothing.
  if (sessionInProgress()) return;
  currentIsUsers_ = true;
  current_ = spawn(runDownload(item, true));
}

Task<void> Updater::runBackgroundCheck() {
  std::shared_ptr<UpdateUserDriver> driver = config_.userDriver;
  std::optional<UpdateCheckResult> result;
  try {
    result = co_await checkForUpdateInformation();
  } catch (const CancellationError&) {
    co_return;
  } catch (const URLError& e) {
    if (isCancellation(e)) co_return;
    log().error("Scheduled update check failed: %s", e.localizedDescription().c_str());
    co_return;
  } catch (const std::exception& e) {
    log().error("Scheduled update check failed: %s", e.what());
    co_return;
  }
  // Every catch returned, so result is set here.
  if (!result->update) co_return;
  const UpdateItem item = *result->update;
  log().info("Scheduled update check: %s is available", item.version.description().c_str());
  if (showIfNotInstallable(item)) co_return;
  if (automaticallyDownloadsUpdates()) {
    // The download is awaited inline, so current_ stays busy until it ends; no progress window is
    // shown and only a success reaches the user.
    co_await runDownload(item, false);
  } else {
    driver->showUpdateFound(item, *config_.currentVersion, [this, item] { beginDownload(item); });
  }
}

Task<void> Updater::runDownload(UpdateItem item, bool showProgress) {
  std::shared_ptr<UpdateUserDriver> driver = config_.userDriver;
  if (showProgress) driver->showDownloadInProgress(item, [this] { current_.cancel(); });
  std::optional<std::filesystem::path> path;
  std::string failure;
  try {
    path = co_await downloader_.download(item);
  } catch (const CancellationError&) {
    if (showProgress) driver->dismiss();
    co_return;
  } catch (const URLError& e) {
    if (isCancellation(e)) {
      if (showProgress) driver->dismiss();
      co_return;
    }
    failure = "The update could not be downloaded. " + e.localizedDescription();
  } catch (const std::exception& e) {
    failure = std::string("The update could not be downloaded: ") + e.what();
  }
  if (!path) {
    log().error("%s", failure.c_str());
    // A scheduled download that failed is retried at the next check; only the user's own
    // download reports it.
    if (showProgress) driver->showError(failure);
    co_return;
  }
  log().info("Update %s downloaded and verified: %s", item.version.description().c_str(),
             path->c_str());
  // Both the user's download and a scheduled one announce success.
  driver->showDownloaded(item, path->string());
}

}  // namespace nb
