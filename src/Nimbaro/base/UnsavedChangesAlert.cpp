/*
 * Turns storage problems reported by the defaults suites, and folders refused by PrivateFolder,
 * into alert texts, and shows those texts once a window is shown. Observers call report(), which
 * posts each problem to the main executor. There handle() asks decide() whether a text is due and
 * queues it. decide() tells the first problem of each kind, but every refused folder.
 * showWhenAWindowIsShown() presents the queue only after install() and once a window is shown;
 * until then it waits for the first window to become key. After presenting, each moved-aside file
 * is marked told in its suite.
 */
#include "Nimbaro/base/UnsavedChangesAlert.hpp"

#include <utility>

#include "platform/async/Executor.hpp"
#include "platform/foundation/PrivateFolder.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/ui/Window.hpp"

namespace nb {

namespace {

// Starts with a space because it is appended directly after a sentence's closing period.
constexpr const char* kLostWhenQuitting =
    " Settings, tabs and workspaces you change now, and your answers to Nimbaro's questions, are "
    "lost when Nimbaro quits. Nothing saved before is changed.";

// "/data" gives " (/data)"; an empty folder adds nothing, so the sentence reads without
// parentheses.
std::string inFolder(const std::string& folder) {
  return folder.empty() ? std::string() : " (" + folder + ")";
}

}  // namespace

UnsavedChangesAlert& UnsavedChangesAlert::shared() {
  static UnsavedChangesAlert alert;
  return alert;
}

// Removes the key-window observer if one was added, so the notification center cannot call into a
// destroyed alert.
UnsavedChangesAlert::~UnsavedChangesAlert() {
  if (windowObserver_ && environment_.notificationCenter) {
    environment_.notificationCenter->removeObserver(*windowObserver_);
  }
}

// A moved-aside problem keeps its kept-aside path and whether it hit the app group's suite. That
// flag picks the "settings, tabs and workspaces" wording over the window-size one.
UnsavedChangesAlert::Problem UnsavedChangesAlert::problemOf(const DefaultsSuite::Problem& p) {
  if (p.kind == DefaultsSuite::Problem::Kind::movedAside) {
    return Problem{Cause::movedAside,
                   p.folder,
                   p.reason,
                   p.keptAside,
                   p.suiteName == Bundle::main().appGroupIdentifier(),
                   p.suiteName};
  }
  // keptInMemory becomes notKept and every other kind writeFailed; a disk-full or read-only cause
  // then overrides either.
  Cause cause =
      p.kind == DefaultsSuite::Problem::Kind::keptInMemory ? Cause::notKept : Cause::writeFailed;
  if (p.cause == DefaultsSuite::Problem::Cause::diskFull) {
    cause = Cause::diskFull;
  } else if (p.cause == DefaultsSuite::Problem::Cause::readOnly) {
    cause = Cause::readOnly;
  }
  return Problem{cause, p.folder, p.reason};
}

// Each storage cause says what failed and ends with kLostWhenQuitting; the moved-aside text adds
// the reason in parentheses only when one was given.
UnsavedChangesAlert::Text UnsavedChangesAlert::textFor(const Problem& p) {
  const std::string cannotSave = "Nimbaro cannot save your changes";
  switch (p.cause) {
    case Cause::diskFull:
      return {cannotSave, "The disk that holds Nimbaro's data" + inFolder(p.folder) +
                              " is full: " + p.reason + "." + kLostWhenQuitting};
    case Cause::readOnly:
      return {cannotSave, "Nimbaro's data folder" + inFolder(p.folder) +
                              " cannot be written to: " + p.reason + "." + kLostWhenQuitting};
    case Cause::writeFailed:
      return {cannotSave, "Nimbaro's data could not be written" + inFolder(p.folder) + ": " +
                              p.reason + "." + kLostWhenQuitting};
    case Cause::notKept:
      return {cannotSave, "Nimbaro's data folder" + inFolder(p.folder) +
                              " cannot be opened: " + p.reason + "." + kLostWhenQuitting};
    case Cause::folderRefused:
      return {"Nimbaro does not use one of its folders",
              p.reason +
                  ". Another user may have put it there to read or change what Nimbaro keeps in "
                  "it, so Nimbaro writes nothing there: website data and sign-in are kept only "
                  "until Nimbaro quits, and downloads and updates are not saved. Remove it, or "
                  "make it a folder of your own that only you can open, and start Nimbaro "
                  "again."};
    case Cause::movedAside:
      return {"Nimbaro's saved data were reset",
              std::string("Nimbaro could not read the file that keeps its ") +
                  (p.sharedData ? "settings, tabs and workspaces"
                                : "window size and your answers to its questions") +
                  (p.reason.empty() ? std::string() : " (" + p.reason + ")") +
                  ", so they start afresh. The unreadable file is kept as " + p.keptAside + "."};
    // Falls out of the switch to the final return, where reason carries the schema version.
    case Cause::newerWorkspaces:
      break;
  }
  return {"Workspace changes are not saved",
          "Your workspaces were saved by a newer version of Nimbaro (schema version " + p.reason +
              "), which this version cannot read. They stay as that version saved them; the tabs "
              "and workspaces you change now are lost when Nimbaro quits."};
}

// All four storage causes share one kind. So after a disk-full alert, a later write failure of any
// suite is not told again in this process.
UnsavedChangesAlert::Kind UnsavedChangesAlert::kindOf(Cause cause) {
  if (cause == Cause::folderRefused) return folders;
  if (cause == Cause::movedAside) return reset;
  return cause == Cause::newerWorkspaces ? workspaces : storage;
}

std::optional<UnsavedChangesAlert::Text> UnsavedChangesAlert::decide(const Problem& problem) {
  // Each refused folder is told (the folder rule reports each one once).
  if (problem.cause == Cause::folderRefused) return textFor(problem);
  // told_ is indexed by kind and is never reset: only the first problem of each kind gets a text.
  bool& told = told_[kindOf(problem.cause)];
  if (told) return std::nullopt;
  told = true;
  return textFor(problem);
}

// Texts queued before install() are shown from here, or once a window is shown.
void UnsavedChangesAlert::install(Environment environment) {
  environment_ = std::move(environment);
  installed_ = true;
  showWhenAWindowIsShown();
}

void UnsavedChangesAlert::report(Problem problem) {
  Executor* main = currentMainExecutor();
  // Without a main executor the problem is dropped and nothing is queued.
  if (!main) return;
  main->post([this, problem = std::move(problem)] { handle(problem); });
}

void UnsavedChangesAlert::observeDefaultsSuites() {
  DefaultsSuite::setProblemObserver(
      [this](const DefaultsSuite::Problem& problem) { report(problemOf(problem)); });
}

void UnsavedChangesAlert::observePrivateFolders() {
  PrivateFolder::setRefusalObserver([this](const PrivateFolder::Refusal& refusal) {
    report(Problem{Cause::folderRefused, refusal.folder, refusal.reason});
  });
}

void UnsavedChangesAlert::handle(const Problem& problem) {
  // Remembered even when decide() withholds the text (a second reset), so this file is also marked
  // told and not reported at the next launch.
  if (problem.cause == Cause::movedAside) toldOnceShown_.push_back(problem);
  if (std::optional<Text> text = decide(problem)) {
    waiting_.push_back(std::move(*text));
  }
  showWhenAWindowIsShown();
}

void UnsavedChangesAlert::showWhenAWindowIsShown() {
  // Does nothing before install(), when nothing waits, or without a presenter.
  if (!installed_ || (waiting_.empty() && toldOnceShown_.empty()) || !environment_.present) return;
  // With no windowShown callback, a window counts as shown.
  if (environment_.windowShown && !environment_.windowShown()) {
    // At launch the problem may come before the window: the first window that becomes key
    // shows what waits.
    if (!windowObserver_ && environment_.notificationCenter) {
      // Added at most once and kept. Later key windows call back again, which returns early when
      // nothing waits.
      windowObserver_ = environment_.notificationCenter->addObserver(
          std::string(Window::didBecomeKeyNotification),
          [this](const Notification&) { showWhenAWindowIsShown(); });
    }
    return;
  }
  // The queue is emptied before presenting, so each text is presented once.
  std::vector<Text> texts = std::exchange(waiting_, {});
  for (const Text& text : texts) environment_.present(text);
  // A file kept aside is told of once: not at the next launch, nor by the next process.
  for (const Problem& p : std::exchange(toldOnceShown_, {})) {
    // Only the kind, the suite name and the kept-aside path are filled in for marking.
    DefaultsSuite::Problem told;
    told.kind = DefaultsSuite::Problem::Kind::movedAside;
    told.suiteName = p.suiteName;
    told.keptAside = p.keptAside;
    DefaultsSuite::markKeptAsideTold(told);
  }
}

}  // namespace nb
