// The assistant panel's controller: the toggle rule, the page values, the panel's own hides.
#include <gtest/gtest.h>

#include <memory>

#include "Nimbaro/assistant/AskNBPanelController.hpp"
#include "Nimbaro/assistant/GlobalHotkey.hpp"
#include "Nimbaro/web/UserIdScript.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/web/FakeWebView.hpp"
#include "unit/assistant/FakeAskNBPanel.hpp"

namespace nb {
namespace {

using test::FakeAskNBPanel;
using Answer = FakeWebView::Answer;

// Streams that never answer: enough to see a running question stopped.
AskNBViewModel::Service silentService(std::vector<AsyncStream<SSEEvent>::Continuation>* kept) {
  // Each call opens a new stream and keeps its producer in `kept`, so a test can later check that
  // the stream was terminated. Nothing is ever yielded or finished, so a sent question stays
  // streaming until something stops it.
  AskNBViewModel::Service s;
  s.stream = [kept](AskNBViewModel::Body) {
    auto [stream, producer] = AsyncStream<SSEEvent>::make();
    kept->push_back(producer);
    return std::move(stream);
  };
  return s;
}

// The manual executor is installed as the main executor, so queued work and timers run only inside
// `runUntilIdle`. The controller's page getter returns whatever `page` holds at the time of the
// call, which lets a test set or clear the page after the controller is built.
class AskNBPanelControllerTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  // Declared after `executor` and before `controller`, so it is built after the executor it
  // installs and destroyed after the controller.
  ScopedMainExecutor installed{executor};
  // Starts null, so tests that never call `pageAnswers` run without a dashboard.
  std::shared_ptr<FakeWebView> page;
  std::vector<AsyncStream<SSEEvent>::Continuation> streams;
  // The maker and every panel it builds share this log, so counts stay readable after the
  // controller owns the panel.
  std::shared_ptr<FakeAskNBPanel::Log> log = std::make_shared<FakeAskNBPanel::Log>();
  std::unique_ptr<AskNBPanelController> controller = std::make_unique<AskNBPanelController>(
      FakeAskNBPanel::maker(log), [this] { return page; },
      std::make_shared<AskNBViewModel>(silentService(&streams)));

  // A page that answers the user id script and the ticker script.
  void pageAnswers(Answer userId, Answer ticker) {
    page = FakeWebView::make();
    // The ticker script gets `ticker`, and any other script, here the user id script, gets
    // `userId`.
    page->setResponder([userId, ticker](const FakeWebView::Evaluation& e) -> std::optional<Answer> {
      if (e.script == AskNBPanelController::activeTickerScript) return ticker;
      return userId;
    });
  }
};

TEST_F(AskNBPanelControllerTest, ShowReadsThePageOneScriptAfterTheOther) {
  pageAnswers(Answer::result(JSValue::string("user_7")), Answer::result(JSValue::string("aapl")));
  // One toggle from hidden evaluates the user id script first and then the ticker script. "aapl"
  // comes back upper-cased as "AAPL", and the panel is built once.
  controller->toggle();
  executor.runUntilIdle();
  ASSERT_EQ(page->evaluatedScripts().size(), 2u);
  EXPECT_EQ(page->evaluatedScripts()[0], std::string(UserIdScript::source));
  EXPECT_EQ(page->evaluatedScripts()[1], std::string(AskNBPanelController::activeTickerScript));
  EXPECT_EQ(controller->viewModel().userId, "user_7");
  EXPECT_EQ(controller->viewModel().ticker.get(), "AAPL");
  EXPECT_TRUE(controller->hasVisiblePanel());
  EXPECT_EQ(log->made, 1);
}

TEST_F(AskNBPanelControllerTest, PageValuesThatAreNotTextAreNone) {
  // A number for the user id is not text, so it becomes none. A failed ticker script leaves the
  // ticker empty.
  pageAnswers(Answer::result(JSValue::number(3)), Answer::failure("ReferenceError"));
  controller->toggle();
  executor.runUntilIdle();
  EXPECT_EQ(controller->viewModel().userId, std::nullopt);
  EXPECT_EQ(controller->viewModel().ticker.get(), "");

  // Once the page is cleared, the getter returns null, yet the next toggle still shows the panel
  // and the user id stays none.
  controller->hide();
  page.reset();
  controller->toggle();
  executor.runUntilIdle();
  EXPECT_TRUE(controller->hasVisiblePanel()) << "the panel opens without a dashboard";
  EXPECT_EQ(controller->viewModel().userId, std::nullopt);
}

TEST_F(AskNBPanelControllerTest, TogglingHidesAndStopsThenShowsAFreshSession) {
  pageAnswers(Answer::result(JSValue::string("u")), Answer::result(JSValue::null()));
  controller->toggle();
  executor.runUntilIdle();
  auto& model = controller->viewModel();
  model.prompt = "question";
  model.send();
  executor.runUntilIdle();
  // Confirms that a stream is open before the hide, so the stop below is meaningful.
  ASSERT_TRUE(model.isStreaming.get());

  // The hide and the end of streaming happen at once; the producer is seen as terminated only
  // after the executor has run.
  controller->toggle();
  EXPECT_FALSE(controller->hasVisiblePanel()) << "hidden at once";
  EXPECT_FALSE(model.isStreaming.get());
  executor.runUntilIdle();
  EXPECT_TRUE(streams.back().isTerminated());
  // The silent stream never answered, so the transcript holds only the user turn.
  EXPECT_EQ(model.transcript.size(), 1u) << "hiding keeps the session";

  // Showing again resets the model, so the transcript empties, but the existing panel is reused:
  // `made` stays 1 and `presented` reaches 2.
  controller->toggle();
  executor.runUntilIdle();
  EXPECT_TRUE(controller->hasVisiblePanel());
  EXPECT_TRUE(model.transcript.empty());
  EXPECT_EQ(log->made, 1) << "the same panel is shown again";
  EXPECT_EQ(log->presented, 2);
}

TEST_F(AskNBPanelControllerTest, ThePanelsOwnHidesReachTheController) {
  controller->toggle();
  executor.runUntilIdle();
  ASSERT_EQ(log->requests.size(), 1u);
  // `requests[0]` is the request the maker received. `hideNow` hides synchronously, while
  // `hideSoon` (below) hides only on a later executor turn.
  log->requests[0].hideNow();
  EXPECT_FALSE(controller->hasVisiblePanel()) << "Esc hides at once";

  controller->toggle();
  executor.runUntilIdle();
  log->requests[0].hideSoon();
  EXPECT_TRUE(controller->hasVisiblePanel()) << "focus loss hides on a later turn";
  executor.runUntilIdle();
  EXPECT_FALSE(controller->hasVisiblePanel());

  // The request is copied before the controller is destroyed, then both hides are called and the
  // queued turn is run; the test only requires that these complete without failing.
  auto request = log->requests[0];
  controller.reset();
  request.hideNow();
  request.hideSoon();
  executor.runUntilIdle();
}

TEST_F(AskNBPanelControllerTest, TheHotkeyNotificationToggles) {
  // Each posted notification toggles the panel, but only once the executor runs. After the reset,
  // a post must leave the destroyed controller untouched.
  GlobalHotkey::shared().postDidFire(1);
  executor.runUntilIdle();
  EXPECT_TRUE(controller->hasVisiblePanel());
  GlobalHotkey::shared().postDidFire(1);
  executor.runUntilIdle();
  EXPECT_FALSE(controller->hasVisiblePanel());
  controller.reset();
  GlobalHotkey::shared().postDidFire(1);
  executor.runUntilIdle();
}

TEST_F(AskNBPanelControllerTest, TwoQuickTogglesShowThePanelOnce) {
  // Two toggles before any executor turn still end with the panel visible and built once.
  controller->toggle();
  controller->toggle();
  executor.runUntilIdle();
  EXPECT_TRUE(controller->hasVisiblePanel());
  EXPECT_EQ(log->made, 1);
}

}  // namespace
}  // namespace nb
