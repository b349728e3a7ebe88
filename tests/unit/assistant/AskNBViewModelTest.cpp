// The assistant's conversation model over canned event streams on a manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/assistant/AskNBViewModel.hpp"
#include "Nimbaro/service/APIError.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/log/Logger.hpp"
#include "platform/net/URLError.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;
using Turn = AskNBViewModel::Turn;

// The service as the model sees it: each question gets a stream the test feeds by hand, each
// report a canned answer or failure.
struct CannedService {
  // Every request body streamed, in order of asking.
  std::vector<AskNBViewModel::Body> bodies;
  std::vector<AsyncStream<SSEEvent>::Continuation> streams;
  std::vector<SaveReportRequest> reports;
  // When set, `answerReport` records the request and then rethrows this, so a failed save still
  // appears in `reports`.
  std::exception_ptr reportFailure;
  // Set to none to model a successful save whose response carries no id.
  std::optional<std::string> reportId = "rpt_1";

  AskNBViewModel::Service service() {
    AskNBViewModel::Service s;
    // Captures `this`; `canned` is declared before `model`, so it is built first and outlives the
    // model's calls.
    s.stream = [this](AskNBViewModel::Body body) {
      bodies.push_back(body);
      auto [stream, producer] = AsyncStream<SSEEvent>::make();
      streams.push_back(producer);
      return std::move(stream);
    };
    s.postReport = [this](SaveReportRequest request) { return answerReport(this, request); };
    return s;
  }
  static Task<SaveReportResponse> answerReport(CannedService* self, SaveReportRequest request) {
    self->reports.push_back(request);
    if (self->reportFailure) std::rethrow_exception(self->reportFailure);
    co_return SaveReportResponse{self->reportId, true};
  }
  // Valid only after at least one question has opened a stream, since `back` on an empty vector is
  // undefined.
  AsyncStream<SSEEvent>::Continuation& last() { return streams.back(); }
};

class AskNBViewModelTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  ScopedMainExecutor installed{executor};
  CannedService canned;
  std::shared_ptr<AskNBViewModel> model = std::make_shared<AskNBViewModel>(canned.service());
  LogCapture log;

  // A question still running at the end is stopped, so its task unwinds.
  void TearDown() override {
    // Cancelling and then draining lets a still-running question's task end before the fixture is
    // destroyed.
    model->cancel();
    executor.runUntilIdle();
  }

  // Drains the executor, so the stream call has been made and recorded before this returns.
  void ask(const std::string& question) {
    model->prompt = question;
    model->send();
    executor.runUntilIdle();
  }
  void event(const std::string& data, const std::string& name = "message") {
    canned.last().yield(SSEEvent{name, data});
    executor.runUntilIdle();
  }
  void finish(std::exception_ptr error = nullptr) {
    if (error) {
      canned.last().finish(error);
    } else {
      canned.last().finish();
    }
    executor.runUntilIdle();
  }
  // Shared pointers keep the result and the flag alive for the spawned task. `done` checks that
  // `saveReport` finished within one drain.
  std::optional<std::string> save() {
    auto id = std::make_shared<std::optional<std::string>>();
    auto done = std::make_shared<bool>(false);
    (void)spawn(saveInto(model, id, done));
    executor.runUntilIdle();
    EXPECT_TRUE(*done);
    return *id;
  }
  static Task<void> saveInto(std::shared_ptr<AskNBViewModel> m,
                             std::shared_ptr<std::optional<std::string>> id,
                             std::shared_ptr<bool> done) {
    *id = co_await m->saveReport();
    *done = true;
  }
};

TEST_F(AskNBViewModelTest, ResetStartsAFreshSessionWithTheUpperCasedTicker) {
  // Reset upper-cases the ticker. The second reset clears ticker, user id, prompt, answer and
  // transcript.
  model->reset(std::string("user_1"), std::string("aapl"));
  EXPECT_EQ(model->ticker.get(), "AAPL");
  EXPECT_EQ(model->userId, "user_1");
  ask("How is it?");
  event(R"({"type":"text","content":"Fine"})");
  finish();
  // One user turn plus one "ai" turn, which is added when the stream finishes.
  ASSERT_EQ(model->transcript.size(), 2u);

  model->prompt = "draft";
  model->reset(std::nullopt, std::nullopt);
  EXPECT_EQ(model->ticker.get(), "");
  EXPECT_EQ(model->userId, std::nullopt);
  EXPECT_EQ(model->prompt.get(), "");
  EXPECT_EQ(model->answer.get(), "");
  EXPECT_TRUE(model->transcript.empty());
}

TEST_F(AskNBViewModelTest, SendPostsOnlyTheTrimmedQuestionAndClearsThePrompt) {
  model->reset(std::string("user_1"), std::nullopt);
  // The message is trimmed of surrounding spaces and newlines. With no ticker the body sends
  // "GENERAL", and mode, request type and platform are fixed values.
  ask("  \n What about NVDA?\n ");
  ASSERT_EQ(canned.bodies.size(), 1u);
  const auto& body = canned.bodies[0];
  EXPECT_EQ(body.toJSON().dump(),
            R"({"user_id":"user_1","message":"What about NVDA?","ticker":"GENERAL",)"
            R"("mode":"chat","request_type":"chat","platform":"macos"})");
  EXPECT_EQ(model->prompt.get(), "");
  EXPECT_TRUE(model->isStreaming.get());
  EXPECT_EQ(model->transcript, (std::vector<Turn>{{"user", "What about NVDA?"}}));

  model->reset(std::string("user_1"), std::string("msft"));
  ask("And this one?");
  // "msft" from the reset reaches the body upper-cased.
  EXPECT_EQ(canned.bodies.back().ticker, "MSFT");
}

TEST_F(AskNBViewModelTest, BlankPromptsAndSecondQuestionsAreIgnored) {
  model->reset(std::string("user_1"), std::nullopt);
  // A whitespace-only prompt sends nothing and leaves the prompt as typed.
  model->prompt = " \n\t \n";
  model->send();
  executor.runUntilIdle();
  EXPECT_TRUE(canned.bodies.empty());
  EXPECT_EQ(model->prompt.get(), " \n\t \n") << "the prompt keeps its white space";
  EXPECT_FALSE(model->isStreaming.get());

  ask("first");
  // A send while a question streams is ignored: the prompt stays, no body is posted and no turn is
  // added.
  model->prompt = "second";
  model->send();
  executor.runUntilIdle();
  EXPECT_EQ(canned.bodies.size(), 1u);
  EXPECT_EQ(model->prompt.get(), "second");
  EXPECT_EQ(model->transcript.size(), 1u);
}

TEST_F(AskNBViewModelTest, WithoutAUserIdNothingIsSent) {
  model->reset(std::nullopt, std::string("NVDA"));
  // Without a user id, the user turn is still recorded, but nothing is sent and the error line
  // becomes `notSignedInText`.
  ask("Hello");
  EXPECT_TRUE(canned.bodies.empty());
  EXPECT_EQ(model->error.get(), std::string(AskNBViewModel::notSignedInText));
  EXPECT_FALSE(model->isStreaming.get());
  EXPECT_EQ(model->transcript, (std::vector<Turn>{{"user", "Hello"}}));

  model->reset(std::string(), std::nullopt);
  ask("Hello");
  EXPECT_EQ(canned.bodies.size(), 1u) << "an empty user id counts as present";
}

TEST_F(AskNBViewModelTest, PayloadsExtendTheAnswerReasoningAndFollowUps) {
  model->reset(std::string("u"), std::nullopt);
  ask("q");
  event(R"({"type":"thinking_start"})");
  // Objects on separate lines of one payload are each read. `delta` wins over `text`, so thinking
  // gets "a", and the later `content` "c" makes "ac".
  event(
      "{\"type\":\"thinking_start\"}\n  "
      "{\"type\":\"thinking_delta\",\"delta\":\"a\",\"text\":\"b\"}");
  EXPECT_EQ(model->thinking.get(), "a");
  event(R"({"type":"thinking_delta","content":"c"})");
  event(R"({"type":"thinking_stop"})");
  EXPECT_EQ(model->thinking.get(), "ac");

  // Trace: "Hel" + "lo" give "Hello". An empty `content` still wins over `text` "x" and adds
  // nothing. The capitalised type and the missing field add nothing. A null `content` falls back
  // to `text`, giving "Hello there".
  event(R"({"type":"text","content":"Hel"})");
  event(R"({"type":"text","delta":"lo"})");
  event(R"({"type":"text","content":"","text":"x"})");
  event(R"({"type":"Text","content":"ignored"})");
  event(R"({"type":"text"})");
  event(R"({"type":"text","content":null,"text":" there"})");
  EXPECT_EQ(model->answer.get(), "Hello there");

  // A list replaces the follow-ups, a missing list leaves them, and an empty list clears them.
  event(R"({"type":"followups","followups":["One?","Two?"]})");
  event(R"({"type":"followups"})");
  EXPECT_EQ(model->followups.get(), (std::vector<std::string>{"One?", "Two?"}));
  event(R"({"type":"followups","followups":[]})");
  EXPECT_TRUE(model->followups.get().empty());
  // "done" does not end streaming; only finishing the stream does.
  event(R"({"type":"done","extra":{"ignored":true}})");
  EXPECT_TRUE(model->isStreaming.get());
  finish();
  EXPECT_FALSE(model->isStreaming.get());
  EXPECT_EQ(model->transcript.back(), (Turn{"ai", "Hello there"}));
  EXPECT_EQ(log.count("stream opened to /api/research/chat"), 1u);
  // Every event is counted, even ignored ones: 4 thinking, 6 text, 3 follow-ups and 1 done make
  // 14.
  EXPECT_EQ(log.count("stream closed after 14 events"), 1u);
}

TEST_F(AskNBViewModelTest, UnreadablePayloadsAreDroppedAndTheStreamGoesOn) {
  model->reset(std::string("u"), std::nullopt);
  ask("q");
  // Each payload is dropped whole, even where a valid object leads. Examples are a non-string type
  // or content, a follow-up list with a number, a second object on the same line, and an outer
  // object holding 64 nested arrays.
  const std::string bad[] = {
      R"({"content":"no type"})",
      "not json at all",
      R"(["type","text"])",
      R"({"type":7,"content":"x"})",
      R"({"type":"text","content":5})",
      R"({"type":"followups","followups":["ok",3]})",
      R"({"type":"text","content":"unterminated)",
      // Read with its length: nothing may follow the object, not even after a NUL byte.
      std::string("{\"type\":\"text\",\"content\":\"a\"}\0\xff", 31),
      std::string("{\"type\":\"text\",\"content\":\"a\"}\0", 30),
      R"({"type":"text","content":"a"} {})",
      R"({"type":"text","content":"a","x":)" + std::string(64, '[') + std::string(64, ']') + "}",
  };
  for (const std::string& b : bad) event(b);
  // Each drop logs the prefix followed by the raw payload.
  EXPECT_EQ(log.countContaining("dropped non-JSON payload: "), std::size(bad));
  EXPECT_EQ(log.count("dropped non-JSON payload: not json at all"), 1u);
  EXPECT_EQ(model->answer.get(), "");
  event(R"({"type":"text","content":"still here"})");
  EXPECT_EQ(model->answer.get(), "still here");
  EXPECT_EQ(model->error.get(), std::nullopt);

  // Their neighbours read.
  event("{\"type\":\"text\",\"content\":\" 1\"}\t ");
  event(R"({"type":"text","content":"2","x":)" + std::string(63, '[') + std::string(63, ']') + "}");
  event(R"({"type":"text","content":"\u00003"})");
  // "still here" (10) + " 1" (2) + "2" (1) + NUL (1) + "3" (1) gives the 15 bytes.
  EXPECT_EQ(model->answer.get(), std::string("still here 12\0"
                                             "3",
                                             15));
}

TEST_F(AskNBViewModelTest, ErrorEventsSetTheLineWhileTheStreamContinues) {
  model->reset(std::string("u"), std::nullopt);
  ask("q");
  // An error event with no field gives "Unknown error", `message` is used when alone, and `error`
  // wins over `message`. Streaming continues and text still appends.
  event(R"({"type":"error"})");
  EXPECT_EQ(model->error.get(), std::string("Unknown error"));
  event(R"({"type":"error","message":"quota"})");
  EXPECT_EQ(model->error.get(), std::string("quota"));
  event(R"({"type":"error","error":"first","message":"second"})");
  EXPECT_EQ(model->error.get(), std::string("first"));
  EXPECT_TRUE(model->isStreaming.get());
  event(R"({"type":"text","content":"more"})");
  EXPECT_EQ(model->answer.get(), "more");
}

TEST_F(AskNBViewModelTest, StreamFailuresBecomeTheirLines) {
  struct Case {
    const char* label;
    std::exception_ptr error;
    std::optional<std::string> line;
    const char* log;
  } cases[] = {
      {"refused token", std::make_exception_ptr(APIError::unauthenticated()),
       std::string(AskNBViewModel::unauthenticatedText), nullptr},
      {"service error", std::make_exception_ptr(APIError::http(502, "bad gateway")),
       APIError::http(502, "bad gateway").errorDescription(), "stream failed: "},
      {"cancelled transfer", std::make_exception_ptr(APIError::canceled()), std::nullopt, nullptr},
      {"cancelled task", std::make_exception_ptr(CancellationError()), std::nullopt, nullptr},
      {"cancelled URL load", std::make_exception_ptr(URLError(URLError::cancelled)), std::nullopt,
       "stream cancelled by user (URLErrorCancelled)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Clearing the log per case makes each count apply to that case only.
    log.clear();
    model->reset(std::string("u"), std::nullopt);
    ask("q");
    event(R"({"type":"text","content":"partial"})");
    finish(c.error);
    // A refused token maps to its own text. An HTTP error shows its description and logs "stream
    // failed: ". The three cancellations set no line, and only the URL cancel logs a line of its
    // own.
    EXPECT_EQ(model->error.get(), c.line);
    EXPECT_FALSE(model->isStreaming.get());
    EXPECT_EQ(model->transcript.back(), (Turn{"ai", "partial"}))
        << "the partial answer stays and joins the transcript";
    if (c.log) {
      EXPECT_EQ(log.countContaining(c.log), 1u);
    }
    if (!c.log) {
      EXPECT_EQ(log.countContaining("stream failed"), 0u);
    }
  }
}

TEST_F(AskNBViewModelTest, TheDeadlineCutsAnAnswerThatStillStreams) {
  model->reset(std::string("u"), std::nullopt);
  ask("q");
  // Eight events arrive 10 s apart, 80 s in total. Activity does not extend the deadline, so the
  // next 10 s reach 90 s and cut the answer.
  for (int i = 0; i < 8; ++i) {
    executor.advance(10s);
    event(R"({"type":"text","content":"."})");
  }
  EXPECT_EQ(model->error.get(), std::nullopt);
  EXPECT_TRUE(model->isStreaming.get()) << "90 s have not passed yet";
  executor.advance(10s);
  EXPECT_EQ(model->error.get(), std::string(AskNBViewModel::stalledText));
  EXPECT_FALSE(model->isStreaming.get());
  // The cut keeps the eight dots as the answer turn, terminates the producer and leaves no timer
  // pending.
  EXPECT_EQ(model->transcript.back(), (Turn{"ai", "........"}));
  EXPECT_EQ(log.count("stream timed out after 90s"), 1u);
  EXPECT_TRUE(canned.last().isTerminated()) << "the transfer is stopped";
  EXPECT_EQ(executor.pendingTimers(), 0u);
}

TEST_F(AskNBViewModelTest, ANormalEndStopsTheDeadline) {
  model->reset(std::string("u"), std::nullopt);
  ask("q");
  // A normal finish removes the timer, so advancing 120 s afterwards sets no error. With no text,
  // no answer turn is added.
  finish();
  EXPECT_EQ(executor.pendingTimers(), 0u);
  EXPECT_EQ(model->transcript.size(), 1u) << "no text, no answer turn";
  EXPECT_EQ(model->error.get(), std::nullopt);
  executor.advance(120s);
  EXPECT_EQ(model->error.get(), std::nullopt);
}

TEST_F(AskNBViewModelTest, CancelStopsTheQuestionAndKeepsThePartialAnswer) {
  model->reset(std::string("u"), std::nullopt);
  ask("q");
  event(R"({"type":"text","content":"half"})");
  // The stop is visible at once; the producer is terminated only after the drain. No error is set
  // and "half" joins the transcript.
  model->cancel();
  EXPECT_FALSE(model->isStreaming.get());
  executor.runUntilIdle();
  EXPECT_TRUE(canned.last().isTerminated());
  EXPECT_EQ(model->error.get(), std::nullopt);
  EXPECT_EQ(model->transcript.back(), (Turn{"ai", "half"}));
  EXPECT_EQ(log.count("stream closed after 1 events"), 1u);

  // A new question after the stop gets its own, untouched state.
  ask("again");
  event(R"({"type":"text","content":"new"})");
  EXPECT_TRUE(model->isStreaming.get());
  EXPECT_EQ(model->answer.get(), "new");
}

TEST_F(AskNBViewModelTest, AResetWhileStreamingLeavesTheNewSessionAlone) {
  model->reset(std::string("u"), std::nullopt);
  ask("q");
  event(R"({"type":"text","content":"old"})");
  // The old stream's ending must not write into the fresh session: the transcript and answer stay
  // empty and nothing streams.
  model->reset(std::string("u"), std::nullopt);
  executor.runUntilIdle();
  EXPECT_TRUE(model->transcript.empty());
  EXPECT_EQ(model->answer.get(), "");
  EXPECT_FALSE(model->isStreaming.get());
}

TEST_F(AskNBViewModelTest, ReportsCarryTheWholeSession) {
  model->reset(std::string("user_9"), std::string("nvda"));
  const std::string longQuestion(70, 'q');
  ask(longQuestion);
  event(R"({"type":"text","content":"Answer one"})");
  finish();
  ask("Second?");
  finish();

  EXPECT_EQ(save(), std::string("rpt_1"));
  ASSERT_EQ(canned.reports.size(), 1u);
  const SaveReportRequest& r = canned.reports[0];
  // The title is "Ask NB · ", the upper-cased ticker, " · ", then the first 60 characters of the
  // first question (here 70 long).
  const std::string title = "Ask NB \u00b7 NVDA \u00b7 " + std::string(60, 'q');
  EXPECT_EQ(r.title, title);
  EXPECT_EQ(r.user_id, "user_9");
  EXPECT_EQ(r.ticker, "NVDA");
  EXPECT_EQ(r.kind, "session");
  // The content is a heading followed by "You" and "NB Intelligence" sections in turn order. The
  // unanswered second question adds only its "You" section, which gives 3 messages.
  EXPECT_EQ(r.content, "# " + title + "\n\n### You\n\n" + longQuestion +
                           "\n\n### NB Intelligence\n\nAnswer one\n\n### You\n\nSecond?\n\n");
  ASSERT_TRUE(r.messages);
  EXPECT_EQ(r.messages->size(), 3u);
  EXPECT_EQ((*r.messages)[1], (SaveReportRequest::Message{"ai", "Answer one"}));
}

TEST_F(AskNBViewModelTest, ReportTitlesAndTickers) {
  // An empty ticker drops its segment. Spaces and tabs are trimmed, but a newline is kept.
  EXPECT_EQ(AskNBViewModel::reportTitle("", "  spaced\t"), "Ask NB \u00b7 spaced");
  EXPECT_EQ(AskNBViewModel::reportTitle("", "line\n"), "Ask NB \u00b7 line\n")
      << "line breaks are not trimmed";
  model->reset(std::string("u"), std::nullopt);
  ask("q");
  finish();
  (void)save();
  // A report with no ticker is sent with "ASKNB".
  EXPECT_EQ(canned.reports.back().ticker, "ASKNB");
}

TEST_F(AskNBViewModelTest, ReportsNeedTurnsAndAUserAndFailuresSetTheLine) {
  model->reset(std::string("u"), std::nullopt);
  // With no turns nothing is posted. With turns but no user id, nothing is posted and no error is
  // set; the error is cleared first because `ask` set `notSignedInText`.
  EXPECT_EQ(save(), std::nullopt);
  model->reset(std::nullopt, std::nullopt);
  ask("q");
  model->error = std::nullopt;
  EXPECT_EQ(save(), std::nullopt);
  EXPECT_TRUE(canned.reports.empty());
  EXPECT_EQ(model->error.get(), std::nullopt);

  model->reset(std::string("u"), std::nullopt);
  ask("q");
  finish();
  // A failing post sets the error line to the failure's description and leaves the transcript as
  // it was.
  canned.reportFailure = std::make_exception_ptr(APIError::http(500, "down"));
  EXPECT_EQ(save(), std::nullopt);
  EXPECT_EQ(model->error.get(), APIError::http(500, "down").errorDescription());
  EXPECT_EQ(model->transcript.size(), 1u);

  canned.reportFailure = nullptr;
  canned.reportId = std::nullopt;
  // A success without an id still yields none.
  EXPECT_EQ(save(), std::nullopt) << "an answer without an id";
}

}  // namespace
}  // namespace nb
