// Telling the user that changes cannot be saved: which text, once per run, over a window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/base/UnsavedChangesAlert.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/log/Logger.hpp"
#include "platform/ui/Window.hpp"
#include "support/RefusedWrites.hpp"

namespace nb {
namespace {

using Cause = UnsavedChangesAlert::Cause;
using Problem = UnsavedChangesAlert::Problem;

// Members are built in declaration order. The manual executor exists before the scope guard
// installs it as the main executor, and it outlives that guard. Queued work runs only when the
// test calls runUntilIdle.
class UnsavedChangesAlertTest : public testing::Test {
 protected:
  // Clears the process-wide problem observer when the fixture is torn down, so no observer set
  // during this test remains after it.
  ~UnsavedChangesAlertTest() override { DefaultsSuite::setProblemObserver(nullptr); }

  // The presenter records each text in `shown` instead of displaying it. The window query answers
  // from `windowShown`. The alert listens for window events on `center`.
  void install() {
    alert.install(UnsavedChangesAlert::Environment{
        [this](const UnsavedChangesAlert::Text& text) { shown.push_back(text); },
        [this] { return windowShown; }, &center});
  }

  ManualExecutor executor;
  ScopedMainExecutor installed{executor};
  NotificationCenter center;
  LogCapture log;
  UnsavedChangesAlert alert;
  bool windowShown = true;
  std::vector<UnsavedChangesAlert::Text> shown;
};

// Every save-failure cause shares one message and ends with the common `lost` sentence. The
// newer-workspaces and refused-folder causes have their own message and detail.
TEST_F(UnsavedChangesAlertTest, EachCauseSaysWhyAndWhatIsLost) {
  const std::string lost =
      " Settings, tabs and workspaces you change now, and your answers to Nimbaro's questions, "
      "are lost when Nimbaro quits. Nothing saved before is changed.";
  struct Case {
    Problem problem;
    const char* message;
    std::string detail;
  };
  // The cases show how the text is put together. An empty folder leaves out the parenthesised
  // path. For newerWorkspaces the reason becomes the schema version number. For folderRefused the
  // reason is the opening sentence, and the folder field does not appear in the text.
  const Case cases[] = {
      {{Cause::diskFull, "/home/u/.local/share/g", "database or disk is full"},
       "Nimbaro cannot save your changes",
       "The disk that holds Nimbaro's data (/home/u/.local/share/g) is full: database or disk is "
       "full." +
           lost},
      {{Cause::readOnly, "/home/u/.local/share/g", "Read-only file system"},
       "Nimbaro cannot save your changes",
       "Nimbaro's data folder (/home/u/.local/share/g) cannot be written to: Read-only file "
       "system." +
           lost},
      {{Cause::writeFailed, "/d", "disk I/O error"},
       "Nimbaro cannot save your changes",
       "Nimbaro's data could not be written (/d): disk I/O error." + lost},
      {{Cause::notKept, "/ro/app", "unable to open database file"},
       "Nimbaro cannot save your changes",
       "Nimbaro's data folder (/ro/app) cannot be opened: unable to open database file." + lost},
      {{Cause::notKept, "", "there is no home folder"},
       "Nimbaro cannot save your changes",
       "Nimbaro's data folder cannot be opened: there is no home folder." + lost},
      {{Cause::newerWorkspaces, "", "3"},
       "Workspace changes are not saved",
       "Your workspaces were saved by a newer version of Nimbaro (schema version 3), which this "
       "version cannot read. They stay as that version saved them; the tabs and workspaces you "
       "change now are lost when Nimbaro quits."},
      {{Cause::folderRefused, "/c/app.nimbaro.desktop/website-data",
        "/c/app.nimbaro.desktop is a symbolic link, not a folder of this user's"},
       "Nimbaro does not use one of its folders",
       "/c/app.nimbaro.desktop is a symbolic link, not a folder of this user's. Another user may "
       "have put it there to read or change what Nimbaro keeps in it, so Nimbaro writes nothing "
       "there: website data and sign-in are kept only until Nimbaro quits, and downloads and "
       "updates are not saved. Remove it, or make it a folder of your own that only you can "
       "open, and start Nimbaro again."},
  };
  for (const Case& c : cases) {
    const UnsavedChangesAlert::Text text = UnsavedChangesAlert::textFor(c.problem);
    // A wrong message prints the expected detail, which shows which case failed.
    EXPECT_EQ(text.message, c.message) << c.detail;
    EXPECT_EQ(text.detail, c.detail);
  }
}

TEST_F(UnsavedChangesAlertTest, EachKindOfLossIsToldOncePerRun) {
  // decide returns true only when the problem should be shown now. readOnly, diskFull and notKept
  // share one once-per-run slot, so only the first of them is told.
  EXPECT_TRUE(alert.decide({Cause::readOnly, "/a", "x"}));
  // Every later write fails as well: no alert for each of them, nor for another cause.
  EXPECT_FALSE(alert.decide({Cause::readOnly, "/a", "x"}));
  EXPECT_FALSE(alert.decide({Cause::diskFull, "/a", "x"}));
  EXPECT_FALSE(alert.decide({Cause::notKept, "/b", "y"}));
  // Workspaces kept for a newer version are another loss, told once too.
  EXPECT_TRUE(alert.decide({Cause::newerWorkspaces, "", "2"}));
  EXPECT_FALSE(alert.decide({Cause::newerWorkspaces, "", "2"}));

  // Each refused folder is told; the folder rule reports each one once.
  EXPECT_TRUE(alert.decide({Cause::folderRefused, "/c/a", "x"}));
  // A refused folder with a different path is told again. Each folder is its own loss, unlike the
  // shared save-failure slot.
  EXPECT_TRUE(alert.decide({Cause::folderRefused, "/d/a", "y"}));

  // A new alert has no memory of what was told before, so the first save failure is told again.
  UnsavedChangesAlert other;  // the next run
  EXPECT_TRUE(other.decide({Cause::diskFull, "/a", "x"}));
}

TEST_F(UnsavedChangesAlertTest, TheAlertWaitsForAWindowAndComesOnce) {
  windowShown = false;
  // The report comes before install and is not lost. It is shown later, once a window exists.
  alert.report({Cause::notKept, "/ro", "Read-only file system"});  // before install: kept
  install();
  executor.runUntilIdle();
  EXPECT_TRUE(shown.empty()) << "no window to stand over yet";

  windowShown = true;
  // A window becoming key lets the waiting alert be shown. The executor run then delivers it.
  center.post(std::string(Window::didBecomeKeyNotification), std::string("main"));
  executor.runUntilIdle();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0],
            UnsavedChangesAlert::textFor({Cause::notKept, "/ro", "Read-only file system"}));

  // readOnly falls in the slot already used by notKept, so the next key-window event shows nothing
  // new.
  alert.report({Cause::readOnly, "/ro", "again"});
  center.post(std::string(Window::didBecomeKeyNotification), std::string("main"));
  executor.runUntilIdle();
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(UnsavedChangesAlertTest, ASettingTheSuiteRefusesToStoreIsToldWithTheDatabasesReason) {
  static int counter = 0;
  // The static counter gives each run a new suite name, so repeated runs in one process never
  // share a database.
  const std::string name = "nb.test.unsaved." + std::to_string(++counter);
  auto suite = DefaultsSuite::open(name);
  ASSERT_NE(suite, nullptr);
  SettingsStore settings(suite);
  // This write happens before writes are refused, so it is the value that must survive on disk.
  settings.tabBarStyle = SettingsStore::TabBarStyle::sidebar;
  install();
  alert.observeDefaultsSuites();
  test::refuseWrites(name);

  settings.tabBarStyle = SettingsStore::TabBarStyle::both;
  settings.menuBarEnabled = false;
  executor.runUntilIdle();
  // Two writes fail but only one alert appears. The detail names the database's parent folder and
  // the database's own reason.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, "Nimbaro cannot save your changes");
  const std::string folder =
      std::filesystem::path(*DefaultsSuite::databasePath(name)).parent_path().string();
  EXPECT_NE(shown[0].detail.find("could not be written (" + folder + ")"), std::string::npos)
      << shown[0].detail;
  EXPECT_NE(shown[0].detail.find("attempt to write a readonly database"), std::string::npos)
      << shown[0].detail;
  // What was saved before is still there.
  EXPECT_EQ(DefaultsSuite::open(name)->string("nb.settings.tabBarStyle"), "sidebar");
  // menuBarEnabled was never stored, so reading it back from a freshly opened suite gives nothing.
  EXPECT_FALSE(DefaultsSuite::open(name)->object("nb.settings.menuBarEnabled"));
}

// Disk-full and read-only map the same way for either kind. With cause `other`, a failed write
// becomes writeFailed and in-memory keeping becomes notKept. Folder and reason are copied over,
// and the "s" field is not checked here.
TEST_F(UnsavedChangesAlertTest, SuiteProblemsMapToCauses) {
  using P = DefaultsSuite::Problem;
  struct Case {
    P::Kind kind;
    P::Cause cause;
    Cause expected;
  };
  const Case cases[] = {
      {P::Kind::writeFailed, P::Cause::diskFull, Cause::diskFull},
      {P::Kind::writeFailed, P::Cause::readOnly, Cause::readOnly},
      {P::Kind::writeFailed, P::Cause::other, Cause::writeFailed},
      {P::Kind::keptInMemory, P::Cause::readOnly, Cause::readOnly},
      {P::Kind::keptInMemory, P::Cause::diskFull, Cause::diskFull},
      {P::Kind::keptInMemory, P::Cause::other, Cause::notKept},
  };
  for (const Case& c : cases) {
    const Problem p = UnsavedChangesAlert::problemOf(P{c.kind, c.cause, "s", "/f", "why"});
    EXPECT_EQ(p.cause, c.expected);
    EXPECT_EQ(p.folder, "/f");
    EXPECT_EQ(p.reason, "why");
  }
}

// A suite that could not be read was moved aside and starts empty: the user hears once that
// the data were reset, and where the old file is kept.
TEST_F(UnsavedChangesAlertTest, AnUnreadableSuiteMovedAsideIsToldOnceNamingTheFileKept) {
  // Fills the database path with 4096 'g' bytes, so opening finds a file that is not a database.
  // Opening still succeeds, the file is moved aside under a name containing ".unreadable-", and
  // the reset is told once.
  static int counter = 0;
  const std::string name = "nb.test.reset." + std::to_string(++counter);
  const std::string path = *DefaultsSuite::databasePath(name);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << std::string(4096, 'g');
  install();
  alert.observeDefaultsSuites();

  ASSERT_NE(DefaultsSuite::open(name), nullptr);
  executor.runUntilIdle();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, "Nimbaro's saved data were reset");
  std::string kept;
  // The moved file is found by scanning its folder for the ".unreadable-" marker, because the rest
  // of its name is not predicted.
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
    if (entry.path().filename().string().find(".unreadable-") != std::string::npos) {
      kept = entry.path().string();
    }
  }
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(shown[0].detail,
            "Nimbaro could not read the file that keeps its window size and your answers to its "
            "questions (file is not a database), so they start afresh. The unreadable file is "
            "kept as " +
                kept + ".");

  // Another unreadable file in the same run is not told again; a failed write still is.
  const std::string other = *DefaultsSuite::databasePath(name + ".b");
  // A second unreadable suite adds no alert, because the reset is told once per run. Resets have
  // their own slot, so a save failure still returns true.
  std::filesystem::create_directories(std::filesystem::path(other).parent_path());
  std::ofstream(other) << std::string(4096, 'h');
  ASSERT_NE(DefaultsSuite::open(name + ".b"), nullptr);
  executor.runUntilIdle();
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_TRUE(alert.decide({Cause::readOnly, "/a", "x"}));

  // With the fifth field true, the text names settings, tabs and workspaces instead of the window
  // size and answers.
  const UnsavedChangesAlert::Text shared =
      UnsavedChangesAlert::textFor({Cause::movedAside, "/d", "file is not a database",
                                    "/d/defaults.sqlite3.unreadable-x", true});
  EXPECT_EQ(shared.detail,
            "Nimbaro could not read the file that keeps its settings, tabs and workspaces (file "
            "is not a database), so they start afresh. The unreadable file is kept as "
            "/d/defaults.sqlite3.unreadable-x.");
}

}  // namespace
}  // namespace nb
