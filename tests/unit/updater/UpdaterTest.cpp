#include <gtest/gtest.h>

#include <memory>

#include "Nimbaro/shell/UpdaterSettingsModel.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/log/Logger.hpp"
#include "platform/net/URLSession.hpp"
#include "platform/updater/StandardUpdaterController.hpp"
#include "platform/updater/Updater.hpp"
#include "unit/updater/RecordingUserDriver.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;

// An updater on a temporary suite and a manual clock. Without a feed address every check
// fails at once, which is enough to see when checks happen.
class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() : scope(executor) {}

  Updater::Configuration configuration(std::optional<URL> feed = std::nullopt) {
    Updater::Configuration c;
    c.defaults = defaults;
    c.feedURL = std::move(feed);
    c.currentVersion = SoftwareVersion::parse("1.0", "1");
    c.session = &session;
    c.downloadFolder = "/nonexistent";
    c.userDriver = driver;
    return c;
  }
  std::unique_ptr<Updater> make(std::optional<URL> feed = std::nullopt) {
    return std::make_unique<Updater>(configuration(std::move(feed)));
  }

  ManualExecutor executor;
  ScopedMainExecutor scope;
  std::shared_ptr<DefaultsSuite> defaults =
      DefaultsSuite::open("updater-test-" + UUID::random().uuidString());
  std::shared_ptr<test::RecordingUserDriver> driver = std::make_shared<test::RecordingUserDriver>();
  URLSession session;
};

TEST_F(UpdaterTest, FlagsDefaultAndPersistInTheSuite) {
  auto updater = make();
  EXPECT_TRUE(updater->automaticallyChecksForUpdates());
  EXPECT_FALSE(updater->automaticallyDownloadsUpdates());
  EXPECT_FALSE(updater->lastUpdateCheckDate());

  updater->setAutomaticallyChecksForUpdates(false);
  updater->setAutomaticallyDownloadsUpdates(true);
  defaults->set(Updater::lastCheckTimeKey, Date(1'700'000'000.0));
  auto again = make();  // as after a restart
  EXPECT_FALSE(again->automaticallyChecksForUpdates());
  EXPECT_TRUE(again->automaticallyDownloadsUpdates());
  EXPECT_EQ(again->lastUpdateCheckDate(), Date(1'700'000'000.0));
}

TEST_F(UpdaterTest, ChecksShortlyAfterStartThenHourlyWhileAutomaticChecksAreOn) {
  LogCapture log;
  auto updater = make();
  updater->start();
  updater->start();  // a second start adds no schedule
  const auto checks = [&] { return log.countContaining("Scheduled update check failed"); };

  executor.advance(Updater::firstCheckDelay - 1s);
  EXPECT_EQ(checks(), 0u);
  executor.advance(1s);
  EXPECT_EQ(checks(), 1u);
  executor.advance(Updater::checkInterval);
  EXPECT_EQ(checks(), 2u);

  updater->setAutomaticallyChecksForUpdates(false);
  executor.advance(Updater::checkInterval * 3);
  EXPECT_EQ(checks(), 2u);
  updater->setAutomaticallyChecksForUpdates(true);
  executor.advance(Updater::checkInterval);
  EXPECT_EQ(checks(), 3u);
  // Scheduled checks never put a window up for a failure.
  EXPECT_TRUE(driver->shown.empty());
}

TEST_F(UpdaterTest, DestroyingTheUpdaterStopsTheSchedule) {
  LogCapture log;
  auto updater = make();
  updater->start();
  updater.reset();
  executor.advance(Updater::firstCheckDelay + Updater::checkInterval);
  EXPECT_EQ(log.countContaining("update check"), 0u);
  EXPECT_EQ(executor.pendingTimers(), 0u);
}

TEST_F(UpdaterTest, ControllerStartedAtLaunchChecksOnItsOwnAndOnTheMenuCommand) {
  LogCapture log;
  const auto scheduled = [&] { return log.countContaining("Scheduled update check failed"); };
  // Automatic checks off at launch: nothing until they are switched on, then at the next
  // hourly turn.
  defaults->set(Updater::automaticChecksKey, false);
  StandardUpdaterController controller(configuration(), true);
  executor.advance(Updater::firstCheckDelay + Updater::checkInterval * 2);
  EXPECT_EQ(scheduled(), 0u);
  controller.updater().setAutomaticallyChecksForUpdates(true);
  executor.advance(Updater::checkInterval);
  EXPECT_EQ(scheduled(), 1u);
  EXPECT_TRUE(driver->shown.empty());

  // The menu command is the user's own check: it shows progress and the outcome.
  controller.checkForUpdates();
  executor.runUntilIdle();
  EXPECT_EQ(driver->shown, (std::vector<std::string>{"checking", "error"}));

  // A controller made without starting its updater checks nothing by itself until started.
  StandardUpdaterController idle(configuration(), false);
  const std::size_t before = scheduled();
  executor.advance(Updater::checkInterval * 2);
  EXPECT_EQ(scheduled(), before + 2);  // only the first controller's turns
  idle.startUpdater();
  executor.advance(Updater::firstCheckDelay);
  EXPECT_EQ(scheduled(), before + 3);
}

// A package's build has no in-app updater: nothing checks by itself or on the menu command or
// the pane's button, and the pane's caption says that the package manager brings the updates.
TEST_F(UpdaterTest, WithoutTheInAppUpdaterNothingChecksAndThePaneSaysWhy) {
  LogCapture log;
  const BuildSettings saved = Bundle::main().settings();
  BuildSettings packaged = saved;
  packaged.inAppUpdater = false;
  Bundle::main().overrideSettings(packaged);
  StandardUpdaterController controller(configuration(), true);
  EXPECT_FALSE(controller.inAppUpdates());
  executor.advance(Updater::firstCheckDelay + Updater::checkInterval * 2);
  controller.checkForUpdates();
  UpdaterSettingsModel pane(controller.updater(), true, false);
  pane.checkForUpdates();
  executor.runUntilIdle();
  EXPECT_EQ(log.countContaining("update check"), 0u);
  EXPECT_TRUE(driver->shown.empty());
  EXPECT_FALSE(UpdaterSettingsModel::inAppUpdates());
  EXPECT_EQ(UpdaterSettingsModel::scheduleCaption(BundleInfo::main()),
            UpdaterSettingsModel::packageManagedCaption);
  Bundle::main().overrideSettings(saved);
  EXPECT_TRUE(UpdaterSettingsModel::inAppUpdates());
}

TEST_F(UpdaterTest, AUserCheckWithoutAllowedFeedShowsAClearError) {
  struct Case {
    const char* name;
    std::optional<URL> feed;
    const char* message;
  };
  const Case cases[] = {
      {"no feed", std::nullopt, "No update feed is configured"},
      {"plain http feed", URL::parse("http://updates.example.com/feed.xml"), "must be an https"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver->shown.clear();
    auto updater = make(c.feed);
    updater->checkForUpdates();
    executor.runUntilIdle();
    EXPECT_EQ(driver->shown, (std::vector<std::string>{"checking", "error"}));
    EXPECT_NE(driver->error.find(c.message), std::string::npos) << driver->error;
    EXPECT_FALSE(updater->lastUpdateCheckDate());  // no feed was asked: no check
  }
}

TEST_F(UpdaterTest, PaneTogglesWriteOnlyTheirOwnFlagAndOnlyOnChange) {
  auto updater = make();
  updater->setAutomaticallyDownloadsUpdates(true);
  UpdaterSettingsModel pane(*updater, updater->automaticallyChecksForUpdates(),
                            updater->automaticallyDownloadsUpdates());
  EXPECT_TRUE(pane.downloadToggleEnabled());

  // Switching checks off disables the download toggle and leaves its flag alone.
  pane.setAutomaticallyChecksForUpdates(false);
  EXPECT_FALSE(updater->automaticallyChecksForUpdates());
  EXPECT_FALSE(pane.downloadToggleEnabled());
  EXPECT_TRUE(pane.automaticallyDownloadsUpdates());
  EXPECT_TRUE(updater->automaticallyDownloadsUpdates());

  // A flag changed elsewhere is not overwritten by a toggle that did not change.
  updater->setAutomaticallyChecksForUpdates(true);
  pane.setAutomaticallyChecksForUpdates(false);
  EXPECT_TRUE(updater->automaticallyChecksForUpdates());

  pane.setAutomaticallyChecksForUpdates(true);
  EXPECT_TRUE(pane.downloadToggleEnabled());
  EXPECT_TRUE(pane.automaticallyDownloadsUpdates());
  pane.setAutomaticallyDownloadsUpdates(false);
  EXPECT_FALSE(updater->automaticallyDownloadsUpdates());
}

TEST_F(UpdaterTest, PaneOpenedWithChecksOffStartsWithDownloadToggleDisabled) {
  auto updater = make();
  updater->setAutomaticallyChecksForUpdates(false);
  UpdaterSettingsModel pane(*updater, updater->automaticallyChecksForUpdates(),
                            updater->automaticallyDownloadsUpdates());
  EXPECT_FALSE(pane.automaticallyChecksForUpdates());
  EXPECT_FALSE(pane.downloadToggleEnabled());
  EXPECT_EQ(pane.lastCheckedText(), "Never (will check shortly after launch)");
}

TEST(UpdateDownloaderNamesTest, FileNamesStayInsideTheDownloadFolder) {
  struct Case {
    const char* url;
    const char* name;
  };
  const Case cases[] = {
      {"https://e.com/releases/Nimbaro-2.1.0.tar.gz", "Nimbaro-2.1.0.tar.gz"},
      {"https://e.com/releases/Nimbaro%202.tar.gz", "Nimbaro_2.tar.gz"},
      {"https://e.com/releases/..%2F..%2Fevil", "evil"},
      {"https://e.com/releases/..", "Nimbaro-update"},
      {"https://e.com/.bashrc", "Nimbaro-update"},
      {"https://e.com/", "Nimbaro-update"},
      {"https://e.com", "Nimbaro-update"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(UpdateDownloader::fileName(*URL::parse(c.url)), c.name);
  }
  EXPECT_EQ(UpdateDownloader::sha256(dataFromString("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace nb
