// The test double other areas rely on: answers arrive through the main executor, never
// inside the call, and the task forms of evaluation throw on an error answer.
#include <gtest/gtest.h>

#include "platform/async/ManualExecutor.hpp"
#include "platform/async/Task.hpp"
#include "platform/web/FakeWebView.hpp"
#include "platform/web/JavaScriptError.hpp"
#include "platform/web/DownloadDelegate.hpp"
#include "platform/web/NavigationDelegate.hpp"

namespace nb {
namespace {

class FakeWebViewTest : public ::testing::Test {
 protected:
  // The executor is declared before scoped, so it is built first and destroyed last, outliving the
  // scope that installs it as the main executor.
  ManualExecutor executor;
  ScopedMainExecutor scoped{executor};
  std::shared_ptr<FakeWebView> view = FakeWebView::make();
};

TEST_F(FakeWebViewTest, AnswersArriveThroughTheExecutor) {
  std::optional<JSValue> got;
  // When the responder returns nullopt, the evaluation stays pending until the test answers it.
  // Any other answer is delivered only through the executor.
  view->setResponder([](const FakeWebView::Evaluation& e) -> std::optional<FakeWebView::Answer> {
    if (e.script == "later") return std::nullopt;
    return FakeWebView::Answer::result(JSValue::string("now"));
  });
  view->evaluateJavaScript("first", [&](auto v, auto) { got = v; });
  EXPECT_FALSE(got) << "answered inside the call";
  executor.runUntilIdle();
  EXPECT_EQ(got, JSValue::string("now"));

  std::optional<std::string> error;
  view->evaluateJavaScript("later", [&](auto, auto e) { error = e; });
  // Only "later" is pending, because "first" was answered by the responder.
  EXPECT_EQ(view->pendingEvaluationCount(), 1u);
  view->answerNext(FakeWebView::Answer::failure("boom"));
  executor.runUntilIdle();
  EXPECT_EQ(error, "boom");
  // Evaluation 1 was just answered by answerNext. Answering it again throws, and so does
  // answerNext when nothing is pending.
  EXPECT_THROW(view->answer(1, FakeWebView::Answer::failure("again")), std::logic_error);
  EXPECT_THROW(view->answerNext(FakeWebView::Answer::failure("none")), std::logic_error);
  // Every script is recorded in call order, whether it was answered by the responder or by the
  // test.
  EXPECT_EQ(view->evaluatedScripts(), (std::vector<std::string>{"first", "later"}));
}

Task<void> runBoth(std::shared_ptr<WebView> view, nlohmann::json arguments,
                   std::vector<std::string>* out) {
  // callAsync passes the JSON arguments along with the script. If the answer is not a string, "?"
  // is recorded.
  auto value = co_await view->callAsync("return token;", arguments);
  out->push_back(value.asString().value_or("?"));
  try {
    // A failure answer makes evaluate throw JavaScriptError, and its what() carries the failure
    // message.
    co_await view->evaluate("throw 1");
  } catch (const JavaScriptError& e) {
    out->push_back(std::string("error: ") + e.what());
  }
}

TEST_F(FakeWebViewTest, TaskFormsResumeWithTheAnswerOrThrow) {
  std::vector<std::string> out;
  spawn(runBoth(view, {{"token", "abc"}}, &out));
  // The spawned task only reaches its first await when the executor runs, so the evaluation is
  // recorded after this step.
  executor.runUntilIdle();
  ASSERT_EQ(view->evaluations.size(), 1u);
  EXPECT_EQ(view->evaluations[0].arguments, nlohmann::json({{"token", "abc"}}));
  view->answer(0, FakeWebView::Answer::result(JSValue::string("page-token")));
  executor.runUntilIdle();
  // The second evaluation appears only after the first answer has resumed the coroutine.
  ASSERT_EQ(view->evaluations.size(), 2u);
  view->answer(1, FakeWebView::Answer::failure("Uncaught 1"));
  executor.runUntilIdle();
  EXPECT_EQ(out, (std::vector<std::string>{"page-token", "error: Uncaught 1"}));
}

TEST_F(FakeWebViewTest, FireAndForgetIsRecordedWithoutCompletion) {
  view->evaluateJavaScript("window.x = 1");
  ASSERT_EQ(view->evaluations.size(), 1u);
  EXPECT_FALSE(view->evaluations[0].hasCompletion);
  view->answerNext(FakeWebView::Answer::result(JSValue::null()));
  // Answering a script that has no completion schedules nothing, so the run returns 0.
  EXPECT_EQ(executor.runUntilIdle(), 0u);
}

TEST_F(FakeWebViewTest, LoadNamesTheRequestAndObserversHearChanges) {
  std::vector<std::optional<URL>> urls;
  std::vector<std::optional<std::string>> titles;
  auto u = view->observeURL([&](const auto& v) { urls.push_back(v); });
  auto t = view->observeTitle([&](const auto& v) { titles.push_back(v); });
  auto url = *URL::parse("https://app.example.com/dash");
  view->load(WebLoadRequest(url));
  view->setTitle("Dash");
  // Setting the same title again does not notify the observer a second time.
  view->setTitle("Dash");  // unchanged: no second call
  EXPECT_EQ(view->loads.at(0).timeoutInterval, std::chrono::seconds(60));
  EXPECT_EQ(urls, (std::vector<std::optional<URL>>{url}));
  EXPECT_EQ(titles, (std::vector<std::optional<std::string>>{"Dash"}));
  // Once the URL observation is cancelled, the later setURL is not delivered, so there is still
  // one URL.
  u.cancel();
  view->setURL(URL::parse("https://app.example.com/other"));
  EXPECT_EQ(urls.size(), 1u);
}

TEST_F(FakeWebViewTest, ScopedFactoryMakesFakes) {
  auto made = std::make_shared<std::vector<std::shared_ptr<FakeWebView>>>();
  {
    // While the factory is in scope, WebView::make builds fakes and records each one in made, in
    // creation order.
    WebView::ScopedFactory factory(FakeWebView::factory(made));
    auto a = WebView::make();
    EXPECT_EQ(made->size(), 1u);
    EXPECT_EQ(made->at(0), a);
  }
}

TEST_F(FakeWebViewTest, ScriptMessagesReachTheConfigurationsHandlers) {
  struct Recorder : ScriptMessageHandler {
    std::vector<ScriptMessage> got;
    void didReceiveScriptMessage(const ScriptMessage& m) override { got.push_back(m); }
  };
  auto recorder = std::make_shared<Recorder>();
  view->configuration()->userContentController->addScriptMessageHandler(recorder, "bridge");
  view->postScriptMessage("bridge", {{"action", "x"}}, "https://Sub.Example.com:444", false);
  ASSERT_EQ(recorder->got.size(), 1u);
  // The host is lower-cased and the port dropped. The last argument appears as isMainFrame.
  EXPECT_EQ(recorder->got[0].frameOriginHost, "sub.example.com");
  EXPECT_FALSE(recorder->got[0].isMainFrame);
}

TEST_F(FakeWebViewTest, DownloadsEndOnceAndCancelWithoutADestination) {
  struct Delegate : NavigationDelegate, DownloadDelegate {
    std::optional<std::string> path;
    int finished = 0;
    std::vector<WebError::Kind> failed;
    // The delegate hands the download a weak_ptr to itself, taken from this field.
    std::weak_ptr<Delegate> self;
    void navigationDidBecomeDownload(WebView&, const std::shared_ptr<Download>& d) override {
      d->setDelegate(self);
    }
    std::optional<std::string> decideDestination(Download&, const std::string&) override {
      return path;
    }
    void downloadDidFinish(Download&) override { ++finished; }
    void downloadDidFail(Download&, const WebError& e) override { failed.push_back(e.kind); }
  };
  auto delegate = std::make_shared<Delegate>();
  delegate->self = delegate;
  view->setNavigationDelegate(delegate);

  delegate->path = "/tmp/x.bin";
  auto ok = view->startDownload(URL::parse("https://h/f"), "f.bin");
  EXPECT_EQ(ok->destination(), "/tmp/x.bin");
  // Only the first end counts: the fail after finish reaches neither callback.
  ok->finish();
  ok->fail({});
  EXPECT_EQ(delegate->finished, 1);
  EXPECT_TRUE(delegate->failed.empty());

  delegate->path.reset();
  // When no destination is given, the download is cancelled at once. It reports one cancelled
  // failure, and a later finish is ignored.
  auto refused = view->startDownload(URL::parse("https://h/g"), "");
  EXPECT_TRUE(refused->isCancelled());
  refused->finish();
  EXPECT_EQ(delegate->finished, 1);
  EXPECT_EQ(delegate->failed, (std::vector<WebError::Kind>{WebError::Kind::cancelled}));
}

}  // namespace
}  // namespace nb
