// The assistant's conversation model streaming real answers from the local service.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "Nimbaro/assistant/AskNBViewModel.hpp"
#include "Nimbaro/assistant/MarkdownRenderer.hpp"
#include "Nimbaro/service/APIClient.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/log/Logger.hpp"
#include "support/AskNBService.hpp"
#include "support/LocalService.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;

// One local service is shared by the whole suite and reset before each test. Each test gets its
// own client and its own model, with their work run by a manual executor that is installed as the
// main executor.
class AskNBStreamTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = std::make_unique<test::LocalService>(); }
  static void TearDownTestSuite() { service_.reset(); }

  void SetUp() override {
    // Resetting first keeps failure modes and recorded requests from an earlier test out of this
    // one.
    service_->reset();
    service_->setChatDelay(1ms);
    client = test::localServiceClient(*service_);
    model = std::make_shared<AskNBViewModel>(test::askNBService(*client));
    // The first test expects the request body's ticker to be "NVDA", so this lowercase ticker
    // reaches the service in upper case.
    model->reset(std::string("user_2nbTestTrader"), std::string("nvda"));
  }
  void TearDown() override {
    // Cancelling and draining before the model is dropped lets completions posted by the cancel
    // run while the model still exists.
    model->cancel();
    executor.runUntilIdle();
    model.reset();
    client.reset();
    // The second drain runs anything posted while the model and client are destroyed, before the
    // executor member itself goes.
    executor.runUntilIdle();
  }

  // Asks and waits (in real time: the transfer runs on its own thread) for the run to end.
  void askAndWait(const std::string& question) {
    model->prompt = question;
    model->send();
    // An ASSERT here returns only from this helper, so callers keep running after a timeout.
    ASSERT_TRUE(executor.runUntil([&] { return !model->isStreaming.get(); }, 20s));
  }

  // Static, so the service's lifetime spans every test in the suite rather than one.
  static inline std::unique_ptr<test::LocalService> service_;
  ManualExecutor executor;
  // Declared after the executor, so it is destroyed before the executor it installs.
  ScopedMainExecutor installed{executor};
  std::unique_ptr<APIClient> client;
  std::shared_ptr<AskNBViewModel> model;
  LogCapture log;
};

TEST_F(AskNBStreamTest, AnAnswerStreamsWithReasoningFollowUpsAndTickers) {
  askAndWait("How is NVDA?");
  EXPECT_EQ(model->error.get(), std::nullopt);
  EXPECT_EQ(model->thinking.get(),
            "Reading the question: How is NVDA?. Checking NVDA signals and news. Comparing with "
            "AMD.");
  EXPECT_EQ(model->followups.get().size(), 3u);
  auto rendered = MarkdownRenderer::render(model->answer.get());
  EXPECT_EQ(rendered.chartTickers, (std::vector<std::string>{"NVDA", "AMD"}));
  const std::string text = rendered.attributed.plainText();
  EXPECT_NE(text.find("NVDA at a glance"), std::string::npos);
  EXPECT_NE(text.find("(P/E > 40 & rising)"), std::string::npos);
  EXPECT_EQ(text.find("followups"), std::string::npos);
  EXPECT_EQ(text.find("NBAGENT"), std::string::npos);
  ASSERT_EQ(model->transcript.size(), 2u);
  EXPECT_EQ(model->transcript[1].role, "ai");
  EXPECT_EQ(log.count("stream closed after 11 events"), 1u);

  // The service records each request; its body is kept as a JSON string and parsed below.
  auto seen = service_->requests(std::string(AskNBViewModel::chatPath));
  ASSERT_EQ(seen.size(), 1u);
  auto body = nlohmann::json::parse(seen[0]["body"].get<std::string>());
  EXPECT_EQ(body["ticker"], "NVDA");
  EXPECT_EQ(body["message"], "How is NVDA?");
  EXPECT_EQ(body["platform"], "macos");
}

TEST_F(AskNBStreamTest, ErrorEventsAndUnreadablePayloadsLeaveTheStreamGoing) {
  askAndWait("/error please");
  EXPECT_EQ(model->error.get(), std::string("The research model is busy right now."));
  EXPECT_NE(model->answer.get().find("Support near"), std::string::npos)
      << "the answer goes on after the error";

  // A null ticker means this second question is sent with no ticker.
  model->reset(std::string("u"), std::nullopt);
  askAndWait("/badjson please");
  EXPECT_EQ(model->error.get(), std::nullopt);
  // Two malformed payloads are expected to be logged and skipped, while the remaining events still
  // build the answer.
  EXPECT_EQ(log.countContaining("dropped non-JSON payload: "), 2u);
  EXPECT_NE(model->answer.get().find("Support near"), std::string::npos);
}

TEST_F(AskNBStreamTest, FailuresEndInTheirLinesAndTheModelStaysUsable) {
  struct Case {
    const char* label;
    std::function<void()> arrange;
    std::function<void(const std::optional<std::string>&)> check;
  } cases[] = {
      {"401", [] { service_->failWithStatus("/api/research/chat", 401); },
       [](const auto& line) { EXPECT_EQ(line, std::string(AskNBViewModel::unauthenticatedText)); }},
      {"503", [] { service_->failWithStatus("/api/research/chat", 503, "maintenance"); },
       [](const auto& line) {
         // This ASSERT returns only from the check lambda, so the loop goes on to the recovery
         // step.
         ASSERT_TRUE(line);
         EXPECT_NE(line->find("503"), std::string::npos) << *line;
       }},
      {"dropped mid-answer",
       [] {
         service_->fail("/api/research/chat", {{"mode", "break-mid-event"}});
       },
       [](const auto& line) { EXPECT_TRUE(line.has_value()); }},
  };
  // For each case, the failure is set, one question is asked and its error line is checked. Then
  // the service is reset and a second question must succeed on the same model.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    service_->reset();
    service_->setChatDelay(1ms);
    model->reset(std::string("u"), std::nullopt);
    c.arrange();
    askAndWait("How is it?");
    c.check(model->error.get());
    service_->reset();
    service_->setChatDelay(1ms);
    askAndWait("Again?");
    EXPECT_EQ(model->error.get(), std::nullopt) << "the next question works";
    EXPECT_FALSE(model->answer.get().empty());
  }
}

TEST_F(AskNBStreamTest, TheDeadlineEndsAStreamThatHangs) {
  // In this mode the service sends the response head and then stops without closing the stream.
  service_->fail("/api/research/chat", {{"mode", "hang-after-head"}});
  model->prompt = "Will it hang?";
  model->send();
  // The request goes out and its head arrives; then nothing more comes.
  ASSERT_TRUE(executor.runUntil(
      [] { return !service_->requests(std::string(AskNBViewModel::chatPath)).empty(); }, 20s));
  // The predicate never holds, so this just runs the executor for 300 ms of real time to let the
  // head arrive.
  executor.runUntil([] { return false; }, 300ms);
  // Moving the executor's clock 90 s past now passes the stall deadline without waiting in real
  // time.
  executor.advance(90s);
  ASSERT_TRUE(executor.runUntil([&] { return !model->isStreaming.get(); }, 20s));
  EXPECT_EQ(model->error.get(), std::string(AskNBViewModel::stalledText));
}

TEST_F(AskNBStreamTest, TheSessionIsSavedAsAReport) {
  askAndWait("How is NVDA?");
  std::optional<std::string> id;
  bool done = false;
  (void)spawn([](std::shared_ptr<AskNBViewModel> m, std::optional<std::string>* out,
                 bool* finished) -> Task<void> {
    *out = co_await m->saveReport();
    *finished = true;
  }(model, &id, &done));
  ASSERT_TRUE(executor.runUntil([&] { return done; }, 20s));
  ASSERT_TRUE(id);
  auto reports = service_->state()["reports"];
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["ticker"], "NVDA");
  EXPECT_EQ(reports[0]["kind"], "session");
  EXPECT_EQ(reports[0]["messages"].size(), 2u);
  // The title joins the source, ticker and first question with middle dots.
  EXPECT_EQ(reports[0]["title"], "Ask NB \u00b7 NVDA \u00b7 How is NVDA?");
}

}  // namespace
}  // namespace nb
