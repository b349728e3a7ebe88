#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/NotificationCenter.hpp"

namespace nb {

// Tells the user, in the window, that what they change now cannot be saved and why: a full or
// read-only disk, a data folder that cannot be opened, or workspaces saved by a newer version
// that this version leaves as they are. Also that saved data were reset: a file of them that
// could not be read was moved aside (named in the alert) and Nimbaro started afresh. Each kind of
// loss is told once per run (every later write fails the same way, and an alert per change would
// only be in the way); the first problem of a kind gives the text. Nothing saved before is touched
// by any of this.
//
// Problems may be reported from any thread; they are decided on the main executor, and the
// alert waits for a shown window to stand over.
class UnsavedChangesAlert {
 public:
  enum class Cause {
    diskFull,         // no space left to write in
    readOnly,         // the folder or its file system cannot be written to
    writeFailed,      // writes fail for another reason (in `reason`)
    notKept,          // a suite could not be opened (another reason) and lives in memory
    newerWorkspaces,  // the saved workspaces are of a newer version (its number in `reason`)
    folderRefused,    // a folder of Nimbaro's own is not this user's alone (PrivateFolder)
    movedAside,       // an unreadable file was moved aside (to `keptAside`): the data reset
  };
  struct Problem {
    Cause cause;
    std::string folder;     // where the data are kept; may be empty
    std::string reason;     // the system's own words, or the newer schema version
    std::string keptAside;  // movedAside: where the unreadable file is now
    // movedAside: the file held the settings, tabs and workspaces (the shared suite), not
    // only this program's own state (window size, answers to its questions).
    bool sharedData = false;
    std::string suiteName;  // movedAside: the suite, where the telling is remembered
  };
  struct Text {
    std::string message;
    std::string detail;
    bool operator==(const Text&) const = default;
  };

  struct Environment {
    // Shows the alert over the application's active window.
    std::function<void(const Text&)> present;
    // Whether a window of the application is shown now to stand the alert over.
    std::function<bool()> windowShown;
    // Where a window that becomes key is announced (Window::didBecomeKeyNotification).
    NotificationCenter* notificationCenter = nullptr;
  };

  // The process's one alert; it shows nothing until install() gives it an environment.
  static UnsavedChangesAlert& shared();
  // A problem of a defaults suite as this alert tells it.
  static Problem problemOf(const DefaultsSuite::Problem& problem);
  // The texts for a problem.
  static Text textFor(const Problem& problem);

  UnsavedChangesAlert() = default;
  ~UnsavedChangesAlert();
  UnsavedChangesAlert(const UnsavedChangesAlert&) = delete;
  UnsavedChangesAlert& operator=(const UnsavedChangesAlert&) = delete;

  // Main thread. Problems reported before it are told once it is installed.
  void install(Environment environment);
  // Any thread: hands the problem to the main executor (none installed: it is dropped, the
  // failure has been logged where it happened).
  void report(Problem problem);
  // Reports the problems of every defaults suite of the process from now on.
  void observeDefaultsSuites();
  // Reports every folder of Nimbaro's own that is refused from now on (and those before),
  // each folder once.
  void observePrivateFolders();

  // Main thread: the alert to show for `problem`, or none when its kind was told already in
  // this run. Marks the kind as told.
  std::optional<Text> decide(const Problem& problem);

 private:
  enum Kind { storage = 0, workspaces = 1, folders = 2, reset = 3, kindCount = 4 };
  static Kind kindOf(Cause cause);
  void handle(const Problem& problem);
  void showWhenAWindowIsShown();

  Environment environment_;
  bool installed_ = false;
  bool told_[kindCount] = {false, false, false};
  std::vector<Text> waiting_;
  // Files kept aside to remember as told once the alert has been shown.
  std::vector<Problem> toldOnceShown_;
  std::optional<NotificationCenter::ObserverToken> windowObserver_;
};

}  // namespace nb
