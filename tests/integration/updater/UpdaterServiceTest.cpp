/*
 * Drives the Updater end to end against the local service's feed, whose query string sets the
 * announced version, build, file, checksum, signature, length and misbehaviours such as tamper or
 * bad XML. Each test builds an Updater through make, starts a check and turns the ManualExecutor
 * until the RecordingUserDriver has recorded enough screens. It then inspects the screen names,
 * the driver's error text, the download folder and the last-check date stored in the defaults
 * suite. The driver's download and cancel callbacks stand in for the user's clicks, so they may
 * only be called once the screen that offers them has been recorded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "Nimbaro/shell/UpdaterSettingsModel.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/net/URLSession.hpp"
#include "platform/updater/StandardUpdaterController.hpp"
#include "platform/updater/Updater.hpp"
#include "platform/updater/UpdaterWindow.hpp"
#include "support/LocalService.hpp"
#include "support/TempDir.hpp"
#include "support/UpdateSigningKey.hpp"
#include "unit/updater/RecordingUserDriver.hpp"

namespace nb {
namespace {

// The bytes the local service serves for a release's download.
std::string package(const std::string& version) {
  std::string out;
  // Repeating a line that names the version 64 times gives each version its own bytes and
  // checksum, and lets a download be compared byte for byte.
  for (int i = 0; i < 64; ++i) out += "Nimbaro " + version + " update package\n";
  return out;
}

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using test::UpdateSigningKey;

// The key of this build's releases, and another one.
const UpdateSigningKey& releaseKey() {
  // Each function holds its own key object, made once on first use and shared by every test in the
  // run.
  static const UpdateSigningKey key;
  return key;
}
const UpdateSigningKey& otherKey() {
  static const UpdateSigningKey key;
  return key;
}

std::string queryValue(const std::string& text) {
  return UpdateSigningKey::queryValue(text);
}

// The updater against the local service's feed, running 1.0 (1).
class UpdaterServiceTest : public ::testing::Test {
 protected:
  // Members are built in declaration order and executor comes before scope, so the executor exists
  // when scope installs it as main.
  UpdaterServiceTest() : scope(executor) {}

  // Each call makes a new Updater on the same defaults, session, folder and driver, so what one
  // stores (such as the last-check time) is seen by the next unless a test removes it.
  std::unique_ptr<Updater> make(const std::string& feed,
                                const std::string& publicKey = releaseKey().publicKey()) {
    Updater::Configuration c;
    c.defaults = defaults;
    c.feedURL = URL::parse(feed);
    // The running release is 1.0 build 1: a feed announcing the same or an older one must report
    // up to date.
    c.currentVersion = SoftwareVersion::parse("1.0", "1");
    c.session = &session;
    c.downloadFolder = folder.path() / "Updates";
    c.userDriver = driver;
    // Defaults to the release key; the key cases pass empty or malformed keys here.
    c.publicEDKey = publicKey;
    return std::make_unique<Updater>(std::move(c));
  }

  std::string feed(const std::string& query) const {
    return service.url("/updates/feed.xml?" + query);
  }

  // The feed query of release `version` (build 5) whose file is signed with the release key
  // and announced with its checksum.
  static std::string signedRelease(const std::string& version, const std::string& file) {
    // For ("2.0", "Nimbaro-2.0.tar.gz") this gives version=2.0&build=5&file=Nimbaro-2.0.tar.gz
    // plus the checksum and signature of package("2.0"), which the driver shows as "found 2.0
    // (5)".
    const std::string bytes = package(version);
    return "version=" + version + "&build=5&file=" + file +
           "&sha256=" + UpdateDownloader::sha256(dataFromString(bytes)) +
           "&edSignature=" + queryValue(releaseKey().sign(bytes));
  }

  // Checks, finds the release and downloads it: the driver has shown four screens.
  void checkAndDownload(Updater& updater) {
    updater.checkForUpdates();
    // The download callback exists only once the found screen is up; the next two screens are
    // downloading and the outcome.
    waitForScreens(2);
    ASSERT_TRUE(driver->download);
    driver->download();
    waitForScreens(4);
  }

  // Waits until the driver has shown `count` screens.
  void waitForScreens(std::size_t count) {
    // An ASSERT here returns only from this helper, so the calling test goes on after a timeout
    // and fails on its own checks.
    ASSERT_TRUE(executor.runUntil([&] { return driver->shown.size() >= count; }))
        << "screens so far: " << driver->shown.size();
  }

  test::LocalService service;
  test::TempDir folder{"nb-updater"};
  ManualExecutor executor;
  ScopedMainExecutor scope;
  std::shared_ptr<DefaultsSuite> defaults =
      DefaultsSuite::open("updater-it-" + UUID::random().uuidString());
  std::shared_ptr<test::RecordingUserDriver> driver = std::make_shared<test::RecordingUserDriver>();
  URLSession session;
};

TEST_F(UpdaterServiceTest, ReportsUpToDateForTheSameOrAnOlderRelease) {
  // The same version and build, an older version with a higher build, and a feed naming no
  // version: all three must end on upToDate.
  for (const char* query :
       {"version=1.0&build=1&sha256="
        "0000000000000000000000000000000000000000000000000000000000000000",
        "version=0.9&build=40&sha256="
        "0000000000000000000000000000000000000000000000000000000000000000",
        "sha256=0000000000000000000000000000000000000000000000000000000000000000"}) {
    SCOPED_TRACE(query);
    driver->shown.clear();
    // Cleared with the screens so each case starts from no recorded check.
    defaults->remove(Updater::lastCheckTimeKey);
    auto updater = make(feed(query));
    updater->checkForUpdates();
    waitForScreens(2);
    EXPECT_EQ(driver->shown, (std::vector<std::string>{"checking", "upToDate"}));
    ASSERT_TRUE(updater->lastUpdateCheckDate());
    // The recorded date comes from the executor's wall clock, so it equals wallClockSeconds
    // exactly.
    EXPECT_EQ(updater->lastUpdateCheckDate()->timeIntervalSince1970(), executor.wallClockSeconds());
  }
}

// The feed's server sees which application and build asks.
TEST_F(UpdaterServiceTest, TheFeedRequestCarriesTheApplicationsUserAgent) {
  const BuildSettings saved = Bundle::main().settings();
  BuildSettings settings = saved;
  settings.bundleIdentifier = "app.nimbaro.test";
  settings.shortVersion = "3.0";
  settings.buildVersion = "57";
  Bundle::main().overrideSettings(settings);
  const std::string agent = StandardUpdaterController::userAgent(Bundle::main());
  // Bundle settings are process-wide; they are restored right after the agent is built so the
  // override reaches no later code.
  Bundle::main().overrideSettings(saved);
  EXPECT_EQ(agent, "Nimbaro/3.0 (app.nimbaro.test; build 57)");

  // Built by hand rather than through make, because make sets no userAgent.
  Updater::Configuration c;
  c.defaults = defaults;
  c.feedURL = URL::parse(feed("version=1.0&build=1&sha256=" + std::string(64, '0')));
  c.currentVersion = SoftwareVersion::parse("1.0", "1");
  c.session = &session;
  c.downloadFolder = folder.path() / "Updates";
  c.userDriver = driver;
  c.userAgent = agent;
  Updater updater(std::move(c));
  updater.checkForUpdates();
  waitForScreens(2);
  const nlohmann::json requests = service.requests("/updates/feed.xml");
  ASSERT_EQ(requests.size(), 1u);
  std::optional<std::string> sent;
  for (const auto& header : requests[0]["headers"]) {
    // The name is compared exactly here, not with namesEqual, and a later User-Agent header would
    // overwrite an earlier one.
    if (header[0].get<std::string>() == "User-Agent") sent = header[1].get<std::string>();
  }
  EXPECT_EQ(sent, agent);
}

TEST_F(UpdaterServiceTest, OffersANewerReleaseAndKeepsTheVerifiedDownload) {
  // The length is the package's real size, so the length check passes and only the signature and
  // checksum decide.
  auto updater = make(feed(signedRelease("2.0", "Nimbaro-2.0.tar.gz") +
                           "&notes=1&length=" + std::to_string(package("2.0").size())));
  updater->checkForUpdates();
  waitForScreens(2);
  EXPECT_EQ(driver->shown, (std::vector<std::string>{"checking", "found 2.0 (5)"}));
  ASSERT_TRUE(driver->download);

  driver->download();
  waitForScreens(4);
  EXPECT_EQ(driver->shown[2], "downloading");
  ASSERT_EQ(driver->shown[3], "downloaded") << driver->error;
  const std::filesystem::path file = folder.path() / "Updates" / "Nimbaro-2.0.tar.gz";
  EXPECT_EQ(driver->downloadedPath, file.string());
  EXPECT_EQ(readFile(file), package("2.0"));
  // The file is only offered: nothing made it executable.
  const auto perms = std::filesystem::status(file).permissions();
  // Only the owner's execute bit is checked; the download must not have it.
  EXPECT_EQ(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
}

// The updates folder made a link to another user's folder: the download is refused with the
// reason in the updater's window, and nothing lands over there.
TEST_F(UpdaterServiceTest, AnUpdatesFolderThatIsALinkIsNotUsed) {
  const std::filesystem::path elsewhere = folder.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directory_symlink(elsewhere, folder.path() / "Updates");
  auto updater = make(feed(signedRelease("2.0", "Nimbaro-2.0.tar.gz") +
                           "&length=" + std::to_string(package("2.0").size())));
  checkAndDownload(*updater);
  EXPECT_EQ(driver->shown[3], "error");
  EXPECT_NE(driver->error.find(
                "the updates folder cannot be used: " + (folder.path() / "Updates").string() +
                " is a symbolic link, not a folder of this user's"),
            std::string::npos)
      << driver->error;
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

// Only a file signed with the build's key is kept; the checksum and length come from the same
// feed and prove nothing on their own, but a file that fails them is refused too.
TEST_F(UpdaterServiceTest, RefusesAndRemovesADownloadThatIsNotSignedWithTheBuildsKey) {
  const std::string bytes = package("2.0");
  // The signed bytes with one line appended, so any signature over bytes no longer matches.
  const std::string tampered = bytes + "changed after signing\n";
  const std::string sha = "&sha256=" + UpdateDownloader::sha256(dataFromString(bytes));
  const std::string good = "&edSignature=" + queryValue(releaseKey().sign(bytes));
  const std::string base = "version=2.0&build=5&file=bad.tar.gz";
  struct Case {
    const char* name;
    std::string query;
    std::string publicKey;
    const char* reason;
  };
  // Each case departs from a good release in one point, and each must end on the error screen with
  // its reason in the driver's error text.
  const Case cases[] = {
      {"signed with another key", base + sha + "&edSignature=" + queryValue(otherKey().sign(bytes)),
       releaseKey().publicKey(), "signature is not valid for this build's update key"},
      {"a signature that is no signature", base + sha + "&edSignature=bm90IGEgc2lnbmF0dXJl",
       releaseKey().publicKey(), "signature is not valid for this build's update key"},
      // The feed's checksum is the changed file's: only the signature tells.
      {"changed after signing",
       base + "&tamper=1&sha256=" + UpdateDownloader::sha256(dataFromString(tampered)) + good,
       releaseKey().publicKey(), "signature is not valid for this build's update key"},
      {"no signature", base + sha, releaseKey().publicKey(), "carries no signature"},
      {"wrong checksum", base + "&sha256=" + std::string(64, '0') + good, releaseKey().publicKey(),
       "does not match its published checksum"},
      {"wrong length", base + sha + good + "&length=3", releaseKey().publicKey(),
       "the feed announced 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver->shown.clear();
    auto updater = make(feed(c.query), c.publicKey);
    checkAndDownload(*updater);
    EXPECT_EQ(driver->shown[3], "error");
    EXPECT_NE(driver->error.find(c.reason), std::string::npos) << driver->error;
    // Both the final name and the .partial name are checked, so a refused download must leave
    // neither in the folder.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Updates" / "bad.tar.gz"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Updates" / "bad.tar.gz.partial"));
  }
}

TEST_F(UpdaterServiceTest, ARefusedDownloadLeavesTheFileVerifiedEarlierInPlace) {
  const std::string good = package("2.0");
  auto first = make(feed(signedRelease("2.0", "Nimbaro.tar.gz")));
  first->checkForUpdates();
  waitForScreens(2);
  driver->download();
  waitForScreens(4);
  // The first updater's verified file is what the second, refused download must not replace.
  ASSERT_EQ(driver->shown[3], "downloaded") << driver->error;

  // The same file name announced again, changed after it was signed.
  driver->shown.clear();
  // tamper=1 makes the service serve changed bytes under the same name, checksum and signature;
  // the file on disk must keep the earlier verified content.
  auto second = make(feed(signedRelease("2.0", "Nimbaro.tar.gz") + "&tamper=1"));
  second->checkForUpdates();
  waitForScreens(2);
  driver->download();
  waitForScreens(4);
  EXPECT_EQ(driver->shown[3], "error");
  EXPECT_EQ(readFile(folder.path() / "Updates" / "Nimbaro.tar.gz"), good);
}

// A check that reached out and failed (offline, a broken feed) is still the last check: the
// Updates pane's "Last checked" names it rather than "Never (will check shortly after
// launch)", and the failure itself is what the check's window showed.
TEST_F(UpdaterServiceTest, FailedChecksShowTheReasonAndRecordTheAttempt) {
  struct Case {
    const char* name;
    std::string feedURL;
    const char* reason;
  };
  const Case cases[] = {
      {"feed unreachable", "http://127.0.0.1:1/updates/feed.xml",
       "The update feed could not be reached."},
      {"bad XML", feed("bad=1"), "The update feed could not be read: not well-formed"},
      {"feed missing", service.url("/updates/nothing-here.xml"), "HTTP status 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver->shown.clear();
    auto updater = make(c.feedURL);
    updater->checkForUpdates();
    waitForScreens(2);
    EXPECT_EQ(driver->shown, (std::vector<std::string>{"checking", "error"}));
    EXPECT_NE(driver->error.find(c.reason), std::string::npos) << driver->error;
    // A check that reached out and failed still records its date, so the settings pane's
    // last-checked text is not neverChecked.
    EXPECT_EQ(updater->lastUpdateCheckDate(), Date(executor.wallClockSeconds()));
    const UpdaterSettingsModel pane(*updater, true, false);
    EXPECT_NE(pane.lastCheckedText(), UpdaterSettingsModel::neverChecked);
    // Removed after each case so the next case's date check starts from no recorded check.
    defaults->remove(Updater::lastCheckTimeKey);
  }
}

// A build without a usable key could fetch a release but never verify it: the check says so
// at once and offers no download, neither to the user nor to the schedule.
TEST_F(UpdaterServiceTest, ABuildWithoutAUsableKeySaysAtOnceThatItCannotInstallUpdates) {
  struct Case {
    const char* name;
    std::string publicKey;
    const char* reason;
  };
  const Case cases[] = {
      {"no key", "", "it has no key to verify updates with"},
      {"a key that is not base64", "not a key!", "its update key cannot be used"},
      {"a key of the wrong length", "c2hvcnQ=", "its update key cannot be used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver->shown.clear();
    driver->error.clear();
    // The release itself is properly signed, so only the key makes it uninstallable.
    auto updater = make(feed(signedRelease("2.0", "Nimbaro-2.0.tar.gz")), c.publicKey);
    // canInstallUpdates answers from the key alone, before any check has run.
    EXPECT_FALSE(updater->canInstallUpdates());
    updater->checkForUpdates();
    waitForScreens(2);
    EXPECT_EQ(driver->shown, (std::vector<std::string>{"checking", "notInstallable 2.0 (5)"}));
    EXPECT_FALSE(driver->download);
    EXPECT_NE(driver->error.find(c.reason), std::string::npos) << driver->error;

    driver->shown.clear();
    // Even with automatic downloads on, a background check shows only notInstallable and puts no
    // file in the folder.
    updater->setAutomaticallyDownloadsUpdates(true);
    updater->checkInBackground();
    waitForScreens(1);
    EXPECT_EQ(driver->shown, (std::vector<std::string>{"notInstallable 2.0 (5)"}));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Updates" / "Nimbaro-2.0.tar.gz"));
    // keyProblem's text begins with the case's reason, at position 0.
    EXPECT_EQ(UpdateDownloader::keyProblem(c.publicKey).value_or("").find(c.reason), 0u);
  }
  EXPECT_EQ(UpdaterWindow::notInstallableText("it has no key to verify updates with"),
            "This build of Nimbaro cannot install updates: it has no key to verify updates "
            "with. Get the new version where you got this one.");
  // With the default release key the updater can install, whatever the feed announces.
  EXPECT_TRUE(make(feed("version=1.0&build=1"))->canInstallUpdates());
}

TEST_F(UpdaterServiceTest, ScheduledCheckDownloadsByItselfWhenAllowed) {
  // 1.1 build 5 is newer than 1.0 build 1; with automatic downloads the background check skips the
  // found and downloading screens and shows only downloaded.
  auto updater = make(feed(signedRelease("1.1", "Nimbaro-1.1.tar.gz")));
  updater->setAutomaticallyDownloadsUpdates(true);
  updater->checkInBackground();
  waitForScreens(1);
  EXPECT_EQ(driver->shown, (std::vector<std::string>{"downloaded"}));
  EXPECT_EQ(readFile(driver->downloadedPath), package("1.1"));
}

TEST_F(UpdaterServiceTest, ScheduledCheckOnlyOffersWhenDownloadsAreManual) {
  // A placeholder checksum and no signature: with manual downloads the background check only
  // offers the release and never fetches or verifies it.
  auto updater = make(feed("version=1.1&build=2&sha256=" + std::string(64, 'a')));
  updater->checkInBackground();
  waitForScreens(1);
  EXPECT_EQ(driver->shown, (std::vector<std::string>{"found 1.1 (2)"}));
}

TEST_F(UpdaterServiceTest, TheUsersCheckTakesOverFromAScheduledOneStillRunning) {
  auto updater = make(service.url("/__test/hang"));
  updater->checkInBackground();
  executor.runUntilIdle();
  // The hang route holds the scheduled check in progress, which this assertion confirms before the
  // user's check starts.
  ASSERT_TRUE(updater->sessionInProgress());
  updater->checkForUpdates();
  // The user's check takes over the running session and shows checking; a second call while it
  // runs adds no screen.
  waitForScreens(1);
  EXPECT_EQ(driver->shown, (std::vector<std::string>{"checking"}));
  updater->checkForUpdates();  // the check on screen keeps running
  driver->cancel();
  waitForScreens(2);
  EXPECT_EQ(driver->shown, (std::vector<std::string>{"checking", "dismissed"}));
}

TEST_F(UpdaterServiceTest, CancellingACheckClosesItsWindow) {
  auto updater = make(service.url("/__test/hang"));
  updater->checkForUpdates();
  waitForScreens(1);
  ASSERT_TRUE(driver->cancel);
  driver->cancel();
  waitForScreens(2);
  EXPECT_EQ(driver->shown, (std::vector<std::string>{"checking", "dismissed"}));
  EXPECT_FALSE(updater->lastUpdateCheckDate());  // a check called off is none
}

}  // namespace
}  // namespace nb
