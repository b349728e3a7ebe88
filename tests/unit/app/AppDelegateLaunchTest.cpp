// The launch sequence: its order, what waits for the notification permission and what does
// not stop it, with every subsystem replaced by a recorder.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeWindow.hpp"
#include "Nimbaro/shell/AppDelegate.hpp"
#include "platform/async/Continuation.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/log/Logger.hpp"
#include "platform/ui/Window.hpp"

namespace nb {
namespace {

using test::FakeWindow;

// Builds a delegate whose every collaborator writes into `steps`.
class LaunchRecorder {
 public:
  // Two windows exist before launch, so the listing and styling steps have something to walk over;
  // they are listed in this vector order.
  LaunchRecorder() {
    windows.push_back(std::make_shared<FakeWindow>("main"));
    windows.push_back(std::make_shared<FakeWindow>("popout"));
  }

  // Every callback captures this recorder, so the recorder must outlive any delegate built from
  // it. The fixture declares the recorder before the delegate, so the delegate is destroyed first.
  AppDelegate::Environment environment() {
    AppDelegate::Environment e;
    e.notificationCenter = &center;
    // The windows are copied out first and then one "listed" step is recorded for each, so the
    // step log shows when the delegate asked for them.
    e.windows = [this] {
      std::vector<std::shared_ptr<Window>> out;
      for (auto& w : windows) out.push_back(w);
      for (auto& w : windows) steps.push_back("listed " + w->name);
      return out;
    };
    e.setAllowsAutomaticWindowTabbing = [this](bool allow) {
      steps.push_back(allow ? "tabbing on" : "tabbing off");
    };
    e.menuBarEnabled = [] { return true; };
    e.launch.markSynced = [this] { steps.push_back("markSynced"); };
    e.launch.installNotificationDelegate = [this] { steps.push_back("notification delegate"); };
    e.launch.installNotificationCategories = [this] { steps.push_back("categories"); };
    // "authorization asked" is recorded before the coroutine runs; its body then either throws or
    // parks until the test answers.
    e.launch.requestNotificationAuthorization = [this]() -> Task<bool> {
      steps.push_back("authorization asked");
      return answerAuthorization(this);
    };
    e.launch.startMenuBarPoller = [this] { steps.push_back("poller start"); };
    // The false result does not stop the launch: the expected steps still go on to spotlight
    // start.
    e.launch.registerGlobalHotkey = [this] {
      steps.push_back("hotkey register");
      return false;
    };
    e.launch.startSpotlightIndexing = [this] { steps.push_back("spotlight start"); };
    return e;
  }

  // Holds the authorization open until the test answers it.
  static Task<bool> answerAuthorization(LaunchRecorder* self) {
    // The throw happens before any continuation is stored, so pendingAnswer stays empty, and the
    // exception reaches whoever awaits the task.
    if (self->authorizationFailure) throw std::runtime_error(*self->authorizationFailure);
    // The continuation is parked in pendingAnswer; the co_await below returns only when a test
    // calls resume on it.
    std::function<void(Continuation<bool>)> wait = [self](Continuation<bool> c) {
      self->pendingAnswer.emplace(std::move(c));
    };
    const bool granted = co_await withContinuation<bool>(std::move(wait));
    // Recorded only once the answer has arrived, so this step follows resume and a drain of the
    // executor.
    self->steps.push_back(granted ? "authorization granted" : "authorization refused");
    co_return granted;
  }

  NotificationCenter center;
  std::vector<std::shared_ptr<FakeWindow>> windows;
  std::vector<std::string> steps;
  std::optional<Continuation<bool>> pendingAnswer;
  std::optional<std::string> authorizationFailure;
};

class LaunchSequenceTest : public testing::Test {
 protected:
  ManualExecutor executor;
  // Makes the manual executor the main executor for the fixture's lifetime. Queued work runs only
  // in runUntilIdle, which lets the tests see the launch paused at the permission question. It is
  // declared before the delegate, so it is installed when the delegate is built.
  ScopedMainExecutor installed{executor};
  LogCapture log;
  LaunchRecorder recorder;
  std::shared_ptr<AppDelegate> delegate = std::make_shared<AppDelegate>(recorder.environment());

  // Calls the two launch callbacks in the platform's order, then drains the queue so everything up
  // to the first real wait has run.
  void launch() {
    delegate->applicationWillFinishLaunching();
    delegate->applicationDidFinishLaunching();
    executor.runUntilIdle();
  }
  std::size_t launchCompleteLines() const {
    // Counts log lines equal to the delegate's completion message: 0 while the permission is open,
    // 1 once the launch is done.
    return log.count(std::string(AppDelegate::launchCompleteMessage));
  }
};

TEST_F(LaunchSequenceTest, RunsTheStepsInOrderAndWaitsForThePermissionAnswer) {
  launch();
  // "tabbing off" appears twice, once from will-finish and again in did-finish before the windows
  // are listed. The permission question is the last step before the wait.
  const std::vector<std::string> beforeAnswer = {
      "tabbing off",  // will finish launching
      "markSynced",  "tabbing off",         "listed main", "listed popout", "notification delegate",
      "categories",  "authorization asked",
  };
  EXPECT_EQ(recorder.steps, beforeAnswer);
  EXPECT_EQ(launchCompleteLines(), 0u);
  EXPECT_FALSE(delegate->launchTask().isDone());

  ASSERT_TRUE(recorder.pendingAnswer.has_value());
  // The answer is followed by a drain, so the work queued after it runs before the checks.
  recorder.pendingAnswer->resume(true);
  executor.runUntilIdle();

  std::vector<std::string> all = beforeAnswer;
  // The poller, the hotkey and spotlight start only after the answer, and in this order.
  for (const char* s :
       {"authorization granted", "poller start", "hotkey register", "spotlight start"}) {
    all.push_back(s);
  }
  EXPECT_EQ(recorder.steps, all);
  EXPECT_EQ(launchCompleteLines(), 1u);
  EXPECT_TRUE(delegate->launchTask().isDone());
}

TEST_F(LaunchSequenceTest, StylesEveryWindowPresentAtLaunch) {
  launch();
  for (const auto& w : recorder.windows) {
    // FakeWindow counts only real changes, so a count of 1 means chrome different from the default
    // was applied exactly once.
    EXPECT_EQ(w->chromeChanges, 1) << w->name;
    EXPECT_TRUE(w->chrome().titleHidden) << w->name;
  }
}

TEST_F(LaunchSequenceTest, ARefusedPermissionStillStartsTheOtherSubsystems) {
  launch();
  recorder.pendingAnswer->resume(false);
  executor.runUntilIdle();
  // Only the last four steps matter here: the refusal, then the same three starts as after a
  // grant.
  const std::vector<std::string> tail(recorder.steps.end() - 4, recorder.steps.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"authorization refused", "poller start",
                                            "hotkey register", "spotlight start"}));
  EXPECT_EQ(launchCompleteLines(), 1u);
}

TEST_F(LaunchSequenceTest, AFailedPermissionRequestIsLoggedAndTheLaunchGoesOn) {
  // Set before launch, so the authorization coroutine throws instead of waiting, and no test
  // answer is needed.
  recorder.authorizationFailure = "centre unavailable";
  launch();
  EXPECT_EQ(recorder.steps.back(), "spotlight start");
  // The log line is a fixed prefix followed by the exception's message.
  EXPECT_EQ(log.count("UN authorization request failed: centre unavailable"), 1u);
  EXPECT_EQ(launchCompleteLines(), 1u);
}

TEST_F(LaunchSequenceTest, SkipsSubsystemsThatAreNotPartOfTheApplication) {
  AppDelegate::Environment e = recorder.environment();
  // Null callbacks stand for subsystems the application lacks; each is skipped instead of called.
  e.launch.registerGlobalHotkey = nullptr;
  e.launch.startSpotlightIndexing = nullptr;
  e.launch.requestNotificationAuthorization = nullptr;
  auto partial = std::make_shared<AppDelegate>(std::move(e));
  partial->applicationDidFinishLaunching();
  executor.runUntilIdle();
  // Only did-finish is called. The last step is the poller, and the completion line is still
  // written once, here by the partial delegate.
  EXPECT_EQ(recorder.steps.back(), "poller start");
  EXPECT_EQ(launchCompleteLines(), 1u);
}

TEST_F(LaunchSequenceTest, StylesAWindowWhenItBecomesKeyAndIgnoresOtherObjects) {
  launch();
  auto settings = std::make_shared<FakeWindow>("settings");
  recorder.center.post(std::string(Window::didBecomeKeyNotification),
                       std::shared_ptr<Window>(settings));
  // A non-window object and an empty window pointer are posted too; both must be passed over
  // without touching any window.
  recorder.center.post(std::string(Window::didBecomeKeyNotification), std::string("not a window"));
  recorder.center.post(std::string(Window::didBecomeKeyNotification), std::shared_ptr<Window>());
  executor.runUntilIdle();
  EXPECT_EQ(settings->chromeChanges, 1);
  EXPECT_TRUE(settings->chrome().fullSizeContent);

  // Becoming key again re-applies the same chrome, which changes nothing.
  recorder.center.post(std::string(Window::didBecomeKeyNotification),
                       std::shared_ptr<Window>(settings));
  executor.runUntilIdle();
  // Re-applying equal chrome is not counted by FakeWindow, so the count stays at 1.
  EXPECT_EQ(settings->chromeChanges, 1);
}

}  // namespace
}  // namespace nb
