#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/async/Task.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/updater/SoftwareVersion.hpp"
#include "platform/updater/UpdateCheckResult.hpp"
#include "platform/updater/UpdateDownloader.hpp"
#include "platform/updater/UpdateUserDriver.hpp"

namespace nb {

class URLSession;

// Checks the update feed for a newer release, on a schedule and when the user asks, and
// fetches and verifies a release's file. Settings (the two automatic flags and the date of
// the last check) live in a defaults suite, so they survive restarts. Main thread.
class Updater {
 public:
  static constexpr const char* automaticChecksKey = "SUEnableAutomaticChecks";
  static constexpr const char* automaticDownloadsKey = "SUAutomaticallyUpdate";
  static constexpr const char* lastCheckTimeKey = "SULastCheckTime";
  // The first scheduled check comes this long after start, later ones every checkInterval.
  static constexpr std::chrono::seconds firstCheckDelay{60};
  static constexpr std::chrono::seconds checkInterval{3600};
  // The longest feed that is read (URLError::dataLengthExceedsMaximum past it).
  static constexpr std::size_t maximumFeedBytes = 1024 * 1024;

  class Error : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  struct Configuration {
    std::shared_ptr<DefaultsSuite> defaults;
    // The feed's address; none when the bundle names none (every check then fails clearly).
    std::optional<URL> feedURL;
    // The running version; none when the bundle's version is not numeric.
    std::optional<SoftwareVersion> currentVersion;
    URLSession* session = nullptr;
    std::filesystem::path downloadFolder;
    std::shared_ptr<UpdateUserDriver> userDriver;
    // Sent as the feed request's User-Agent, so the feed's server can tell which build asks;
    // empty sends none.
    std::string userAgent;
    // The key every download must be signed with: base64 of an Ed25519 public key. Empty: no
    // download can be verified, so each is refused with that reason.
    std::string publicEDKey;
  };

  // Throws std::invalid_argument without defaults, session or user driver.
  explicit Updater(Configuration configuration);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Automatic checks are on unless switched off; automatic downloads are off unless switched on.
  bool automaticallyChecksForUpdates() const;
  void setAutomaticallyChecksForUpdates(bool on);
  bool automaticallyDownloadsUpdates() const;
  void setAutomaticallyDownloadsUpdates(bool on);
  // When the feed was last asked, whatever the answer (an unreachable feed included; a
  // cancelled check does not count); none before the first check.
  std::optional<Date> lastUpdateCheckDate() const;
  const std::optional<URL>& feedURL() const { return config_.feedURL; }
  // Whether a release found could be downloaded and verified: false without a usable key,
  // and then a newer release is told as one this build cannot install.
  bool canInstallUpdates() const { return !downloader_.keyProblem(); }
  bool sessionInProgress() const { return current_.valid() && !current_.isDone(); }

  // Starts the schedule: a first check shortly after, then roughly hourly, each only while
  // automatic checks are on. Calling it again does nothing.
  void start();
  // The check the user asked for: shows progress, then the result, and offers the download.
  // A scheduled check still running is cancelled for it; ignored while a check or download
  // that the user sees runs.
  void checkForUpdates();
  // A scheduled check: tells the user only when a newer release exists (fetching and verifying
  // it first when automatic downloads are on); failures are logged.
  void checkInBackground();

  // Reads the feed and compares. Throws Error (feed missing, not allowed, HTTP status, bad
  // XML, unknown running version), URLError or CancellationError. Records the check's date
  // once the feed was asked, also when it could not be reached or understood.
  Task<UpdateCheckResult> checkForUpdateInformation();
  // Fetches and verifies a release's file; see UpdateDownloader.
  Task<std::filesystem::path> downloadUpdate(UpdateItem item);

 private:
  Task<void> runSchedule();
  Task<void> runUserCheck();
  Task<void> runBackgroundCheck();
  Task<void> runDownload(UpdateItem item, bool showProgress);
  void beginDownload(const UpdateItem& item);
  // Tells the user that `item` cannot be installed when this build has no usable key; false
  // when it can be.
  bool showIfNotInstallable(const UpdateItem& item);
  void recordCheck();

  Configuration config_;
  UpdateDownloader downloader_;
  TaskHandle schedule_;
  TaskHandle current_;
  // Whether current_ shows itself to the user (their check or download).
  bool currentIsUsers_ = false;
};

}  // namespace nb
