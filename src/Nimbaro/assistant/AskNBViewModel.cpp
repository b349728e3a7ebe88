/*
 * Runs each question of an assistant session and can save the session as a report. send() spawns
 * runStream, which hands the request to runRace; runRace races consumeStream against a 90-second
 * deadline, and consumeStream applies each event's JSON payloads to the published answer,
 * reasoning, follow-ups and error. When the run ends, the answer is recorded in the transcript. A
 * generation counter, raised by each question and by each reset, stops a superseded run from
 * touching a newer run's state. applyFailure sorts failures into the error line and leaves
 * cancellations silent, and saveReport turns the transcript into Markdown and posts it.
 */
#include "Nimbaro/assistant/AskNBViewModel.hpp"

#include <utility>

#include "Nimbaro/assistant/AskNBError.hpp"
#include "Nimbaro/assistant/SSEEnvelope.hpp"
#include "Nimbaro/service/APIClient.hpp"
#include "Nimbaro/service/APIError.hpp"
#include "Nimbaro/shared/Log.hpp"
#include "platform/async/Continuation.hpp"
#include "platform/async/TimeSlice.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/net/URLError.hpp"

namespace nb {

namespace {

// Returns the first engaged optional of the three, or `c` (which may be empty) when none is. The
// reference points into the caller's arguments, so it lives only as long as they do.
const std::optional<std::string>& firstPresent(const std::optional<std::string>& a,
                                               const std::optional<std::string>& b,
                                               const std::optional<std::string>& c) {
  if (a) return a;
  if (b) return b;
  return c;
}

// Two children racing: the first to finish decides how the race ends; the race ends only when
// both have finished (the loser is cancelled).
struct Race {
  TaskHandle children[2];
  bool decided = false;
  // Holds the winner's exception, or null when the winner ended normally; a loser's error is never
  // kept.
  std::exception_ptr firstError;
  // Each finishing child lowers this count, and the one that brings it to 0 resumes allDone.
  int running = 2;
  // Stays unset until runRace starts waiting; if a child decides before then, runRace's start
  // callback resumes at once.
  std::optional<Continuation<void>> firstDone;
  std::optional<Continuation<void>> allDone;
};

// Catches everything the body throws, so a failure ends the race only through firstError and never
// escapes the spawned task.
Task<void> raceChild(std::shared_ptr<Race> race, Task<void> body) {
  std::exception_ptr failure;
  try {
    co_await std::move(body);
  } catch (...) {
    failure = std::current_exception();
  }
  // Only the first child to finish gets here while decided is false, and its outcome, success or
  // failure, becomes the race's outcome.
  if (!race->decided) {
    race->decided = true;
    race->firstError = failure;
    if (race->firstDone) race->firstDone->resume();
  }
  // allDone can still be unset here when runRace has not reached its second wait; waitAll then
  // sees running at 0 and resumes itself.
  if (--race->running == 0 && race->allDone) race->allDone->resume();
}

// Sleeps on the main executor's clock, which the application's main loop and the tests'
// virtual clock both drive; cancelling it ends the sleep at once.
Task<void> streamDeadline() {
  co_await sleepFor(AskNBViewModel::streamDeadlineDuration);
  // This is reached only if the sleep was not cancelled. If the deadline wins, applyFailure turns
  // this error into stalledText.
  throw AskNBError::streamTimeout();
}

// The log line of each event, while events come at an ordinary pace. A stream of many tiny
// events would otherwise spend more of the main thread on its log lines than on its answer:
// past kLoggedPerSecond events in one second of the main executor's clock, the rest of that
// second's events are counted and told in one line when the second is over or the stream
// closes.
class EventLog {
 public:
  static constexpr long kLoggedPerSecond = 20;

  void event(long number, const SSEEvent& e) {
    const SteadyClock::time_point now = mainExecutor().now();
    // Windows start at the first event past the previous window, not on whole seconds. Example: 30
    // events between t=0.0 and t=0.4 log #1 to #20 and count #21 to #30. The first event at or
    // after t=1.0 reports those ten and opens a window at its own time.
    if (now - windowStart_ >= std::chrono::seconds(1)) {
      tellSkipped();
      windowStart_ = now;
      loggedInWindow_ = 0;
    }
    if (loggedInWindow_ < kLoggedPerSecond) {
      ++loggedInWindow_;
      Log::askNB().info("event #%ld name=%s data=%s", number, e.name.c_str(),
                        text::prefixGraphemes(e.data, 120).c_str());
      return;
    }
    // Records where the run of skipped events begins, once per report.
    if (skipped_ == 0) firstSkipped_ = number;
    ++skipped_;
    lastSkipped_ = number;
  }
  void tellSkipped() {
    if (skipped_ == 0) return;
    Log::askNB().info("events #%ld to #%ld not logged one by one: %ld events past %ld a second",
                      firstSkipped_, lastSkipped_, skipped_, kLoggedPerSecond);
    skipped_ = 0;
  }

 private:
  // The first window opens when the stream's log is made.
  SteadyClock::time_point windowStart_ = mainExecutor().now();
  long loggedInWindow_ = 0;
  long skipped_ = 0;
  long firstSkipped_ = 0;
  long lastSkipped_ = 0;
};

// Used for failures that are neither API nor URL errors, and for failed report saves.
std::string errorDescription(const std::exception_ptr& error) {
  return failureDescription(error, "The operation couldn\u2019t be completed.");
}

}  // namespace

// ordered_json keeps the keys in the order they are inserted, so the body is always serialized in
// this field order.
nlohmann::ordered_json AskNBViewModel::Body::toJSON() const {
  return nlohmann::ordered_json{
      {"user_id", user_id}, {"message", message},           {"ticker", ticker},
      {"mode", mode},       {"request_type", request_type}, {"platform", platform}};
}

// Each default lambda looks up APIClient::shared() only when it is called, not at construction.
AskNBViewModel::AskNBViewModel(Service service) : service_(std::move(service)) {
  if (!service_.stream) {
    service_.stream = [](Body body) {
      return APIClient::shared().stream(std::string(chatPath), std::move(body));
    };
  }
  if (!service_.postReport) {
    service_.postReport = [](SaveReportRequest request) {
      return APIClient::shared().post<SaveReportResponse>(std::string(reportsPath),
                                                          std::move(request));
    };
  }
}

AskNBViewModel::~AskNBViewModel() {
  if (streamTask) streamTask->cancel();
}

void AskNBViewModel::reset(std::optional<std::string> newUserId,
                           std::optional<std::string> newTicker) {
  // cancel() comes first so the old run is stopped and isStreaming is false. The generation is
  // raised next, so that run's tail leaves the new session alone.
  cancel();
  ++generation_;
  ++session_;
  userId = std::move(newUserId);
  // For example "aapl" becomes "AAPL", and no ticker gives "", which runStream sends as GENERAL.
  ticker = newTicker ? text::uppercased(*newTicker) : std::string();
  prompt = std::string();
  answer = std::string();
  thinking = std::string();
  followups = std::vector<std::string>();
  error = std::nullopt;
  transcript.clear();
}

// A cancel without a new generation still lets the stopped run's tail apply: a cancellation sets
// no error, and any partial answer is still added to the transcript.
void AskNBViewModel::cancel() {
  if (streamTask) streamTask->cancel();
  streamTask.reset();
  if (isStreaming.get()) isStreaming = false;
}

void AskNBViewModel::send() {
  const std::string question = text::trimmingWhitespaceAndNewlines(prompt.get());
  if (question.empty()) return;
  // A second send while a question streams is dropped, not queued.
  if (isStreaming.get()) return;
  // Nothing is streaming here, so this only clears a handle left by a finished or cancelled run.
  cancel();
  answer = std::string();
  thinking = std::string();
  followups = std::vector<std::string>();
  error = std::nullopt;
  isStreaming = true;
  // The question joins the transcript before any answer, even if the run then fails, for example
  // because no one is signed in.
  transcript.push_back({"user", question});
  prompt = std::string();
  // The run keeps the generation it was started with and compares it with the model's generation
  // when it ends.
  streamTask = spawn(runStream(weak_from_this(), question, ++generation_));
}

Task<void> AskNBViewModel::runStream(std::weak_ptr<AskNBViewModel> weak, std::string message,
                                     std::uint64_t generation) {
  // If the model is gone before the task starts, nothing happens; after this line the model is
  // held strongly until the run ends.
  auto self = weak.lock();
  if (!self) co_return;
  // Without a user the service is never contacted.
  if (!self->userId) {
    self->error = std::string(notSignedInText);
    self->isStreaming = false;
    co_return;
  }
  Body body;
  body.user_id = *self->userId;
  body.message = std::move(message);
  body.ticker = self->ticker.get().empty() ? std::string("GENERAL") : self->ticker.get();

  std::exception_ptr failure;
  try {
    co_await self->runRace(std::move(body));
  } catch (...) {
    failure = std::current_exception();
  }
  // A run superseded by a newer question or session leaves that one's state alone.
  if (generation != self->generation_) co_return;
  // A failure may still leave a partial answer, which is recorded below as an "ai" turn.
  if (failure) self->applyFailure(failure);
  if (!self->answer.get().empty()) self->transcript.push_back({"ai", self->answer.get()});
  self->isStreaming = false;
}

Task<void> AskNBViewModel::runRace(Body body) {
  // The race is shared by both children and both callbacks, so it outlives whichever of them
  // finishes last.
  auto race = std::make_shared<Race>();
  race->children[0] = spawn(raceChild(race, consumeStream(std::move(body))));
  race->children[1] = spawn(raceChild(race, streamDeadline()));
  std::function<void(Continuation<void>)> start = [race](Continuation<void> c) {
    race->firstDone = c;
    if (race->decided) c.resume();
  };
  // Cancelling runRace cancels both children; the race still waits for them below.
  std::function<void()> onCancel = [race] {
    for (auto& child : race->children) child.cancel();
  };
  co_await withCancellableContinuation<void>(start, onCancel);
  // Whichever way the first child ended, the other one is cancelled and waited for.
  for (auto& child : race->children) child.cancel();
  std::function<void(Continuation<void>)> waitAll = [race](Continuation<void> c) {
    race->allDone = c;
    if (race->running == 0) c.resume();
  };
  // runRace never returns while a child still runs.
  co_await withContinuation<void>(waitAll);
  // Only the winner's error is rethrown. A deadline that wins throws AskNBError, and a stream that
  // fails first throws its own error. A stream that ends normally throws nothing, even though the
  // deadline child is then cancelled.
  if (race->firstError) std::rethrow_exception(race->firstError);
}

Task<void> AskNBViewModel::consumeStream(Body body) {
  // Keeps the model alive while events are read.
  auto self = shared_from_this();
  AsyncStream<SSEEvent> events = service_.stream(std::move(body));
  Log::askNB().info("stream opened to %s", std::string(chatPath).c_str());
  long count = 0;
  EventLog log;
  // Events that arrived together are handled together, but never for longer than a slice
  // at a time: the main loop takes its turn (input, the answer's next frame) in between.
  TimeSlice slice;
  while (true) {
    const bool cancelledBefore = co_await isCancelled();
    if (cancelledBefore) break;
    std::optional<SSEEvent> event;
    bool interrupted = false;
    try {
      if (slice.due()) co_await slice.pause();
      // Having to wait means the burst is over, so the slice restarts afterwards and only
      // back-to-back events share a slice.
      const bool waits = !events.ready();
      event = co_await events.next();
      if (waits) slice.restart();
    } catch (const CancellationError&) {
      interrupted = true;
    }
    // A CancellationError caused by this task's own cancellation ends the loop quietly; any other
    // one is thrown on as a CancellationError.
    if (interrupted) {
      const bool cancelled = co_await isCancelled();
      if (cancelled) break;
      throw CancellationError();
    }
    if (!event) break;
    const bool cancelledAfter = co_await isCancelled();
    // An event that arrives just as the task is cancelled is dropped rather than applied.
    if (cancelledAfter) break;
    ++count;
    log.event(count, *event);
    handleEventData(event->data);
  }
  // Reports events still counted in the last window.
  log.tellSkipped();
  Log::askNB().info("stream closed after %ld events", count);
}

void AskNBViewModel::applyFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const APIError& e) {
    // A signed-out user gets fixed guidance instead of the error's own text, and nothing is
    // logged.
    if (e.kind() == APIError::Kind::unauthenticated) {
      error = std::string(unauthenticatedText);
      return;
    }
    if (e.kind() == APIError::Kind::canceled) return;
    const std::string line = e.errorDescription();
    error = line;
    Log::askNB().error("stream failed: %s (domain=%s, code=%ld)", line.c_str(), "Nimbaro.APIError",
                       static_cast<long>(e.kind()));
    return;
  } catch (const CancellationError&) {
    return;
  } catch (const AskNBError&) {
    error = std::string(stalledText);
    Log::askNB().error("stream timed out after 90s");
    return;
  } catch (const URLError& e) {
    // A cancelled URL request is logged as info and sets no error.
    if (e.code() == URLError::cancelled) {
      Log::askNB().info("stream cancelled by user (URLErrorCancelled)");
      return;
    }
    const std::string line = e.what();
    error = line;
    Log::askNB().error("stream failed: %s (domain=%s, code=%ld)", line.c_str(), "URLError",
                       static_cast<long>(e.code()));
    return;
  } catch (...) {
  }
  // Any other failure falls through to here.
  const std::string line = errorDescription(failure);
  error = line;
  Log::askNB().error("stream failed: %s (domain=%s, code=%ld)", line.c_str(), "Nimbaro.Error", 0L);
}

// Example: "a\n\n  b \n" gives the payloads "a" and "b". The empty line is skipped, and at start
// 8, the size, end is 8 too, so nothing is handled and start 9 ends the loop. A last line without
// a newline is still handled.
void AskNBViewModel::handleEventData(const std::string& data) {
  std::size_t start = 0;
  while (start <= data.size()) {
    std::size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    if (end > start) {
      std::string piece =
          text::trimmingSpacesAndTabs(std::string_view(data).substr(start, end - start));
      if (!piece.empty()) handlePayload(piece);
    }
    start = end + 1;
  }
}

void AskNBViewModel::handlePayload(const std::string& payload) {
  auto envelope = SSEEnvelope::decode(payload);
  if (!envelope) {
    Log::askNB().info("dropped non-JSON payload: %s", text::prefixGraphemes(payload, 80).c_str());
    return;
  }
  const SSEEnvelope& e = *envelope;
  // Payload types not listed here are ignored without a log line.
  if (e.type == "text") {
    // In place: a piece costs its own length, not a copy of the answer so far.
    if (const auto& piece = firstPresent(e.content, e.text, e.delta))
      answer.modify([&](std::string& a) { a += *piece; });
  } else if (e.type == "thinking_start") {
    // A new reasoning block replaces the earlier one.
    thinking = std::string();
  } else if (e.type == "thinking_delta") {
    // Reasoning pieces prefer delta first.
    if (const auto& piece = firstPresent(e.delta, e.content, e.text)) {
      thinking.modify([&](std::string& t) { t += *piece; });
    }
  } else if (e.type == "followups") {
    // Follow-ups replace the earlier list as a whole.
    if (e.followups) followups = *e.followups;
  } else if (e.type == "error") {
    // The error field wins over message, and Unknown error is used only when neither is present.
    if (e.error) {
      error = *e.error;
    } else if (e.message) {
      error = *e.message;
    } else {
      error = std::string(unknownErrorText);
    }
  }
}

// Example: ticker "AAPL" and headline "What about margins?" give "Ask NB · AAPL · What about
// margins?". An empty ticker drops the middle part, and the headline is cut to 60 graphemes before
// trimming.
std::string AskNBViewModel::reportTitle(const std::string& ticker, const std::string& headline) {
  std::string title = "Ask NB \u00b7 ";
  if (!ticker.empty()) title += ticker + " \u00b7 ";
  title += text::trimmingSpacesAndTabs(text::prefixGraphemes(headline, 60));
  return title;
}

Task<std::optional<std::string>> AskNBViewModel::saveReport() {
  // With nothing to save or no user, the result is none and no error is set.
  if (transcript.empty() || !userId) co_return std::nullopt;
  auto self = shared_from_this();
  std::string headline = "Ask NB Session";
  // The headline is the first question, or "Ask NB Session" when there is none.
  for (const Turn& t : transcript) {
    if (t.role == "user") {
      headline = t.content;
      break;
    }
  }
  const std::string title = reportTitle(ticker.get(), headline);
  std::string content = "# " + title + "\n\n";
  std::vector<SaveReportRequest::Message> messages;
  for (const Turn& t : transcript) {
    // Every role other than "user" is labelled NB Intelligence.
    content += "### " + std::string(t.role == "user" ? "You" : "NB Intelligence") + "\n\n" +
               t.content + "\n\n";
    messages.push_back({t.role, t.content});
  }
  SaveReportRequest request;
  request.user_id = *userId;
  // An empty ticker is saved as ASKNB.
  request.ticker = ticker.get().empty() ? std::string("ASKNB") : ticker.get();
  request.title = title;
  request.content = std::move(content);
  request.kind = "session";
  request.messages = std::move(messages);

  std::exception_ptr failure;
  std::optional<std::string> id;
  try {
    SaveReportResponse response = co_await service_.postReport(std::move(request));
    id = response.id;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // A success does not clear an earlier error.
    error = errorDescription(failure);
    co_return std::nullopt;
  }
  co_return id;
}

}  // namespace nb
