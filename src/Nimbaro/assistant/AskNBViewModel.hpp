#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Nimbaro/service/SSEEvent.hpp"
#include "Nimbaro/service/SaveReportRequest.hpp"
#include "Nimbaro/service/SaveReportResponse.hpp"
#include "platform/async/AsyncStream.hpp"
#include "platform/async/Task.hpp"
#include "platform/foundation/Published.hpp"

namespace nb {

// One assistant session: the question being typed, the answer, reasoning and follow-ups
// streamed for the last question, an error line and the turns of the session. Each question
// goes to the service's chat endpoint as one request answered with server-sent events; every
// event is applied as it arrives, the whole answer gets 90 seconds, and the session can be
// saved as a research report. Main thread only; made as a shared object because the running
// question holds it weakly.
class AskNBViewModel : public ObservableObject,
                       public std::enable_shared_from_this<AskNBViewModel> {
 public:
  // The chat request: only the current question, never the transcript.
  struct Body {
    std::string user_id;
    std::string message;
    std::string ticker;
    std::string mode = "chat";
    std::string request_type = "chat";
    std::string platform = "macos";

    nlohmann::ordered_json toJSON() const;
    bool operator==(const Body&) const = default;
  };

  struct Turn {
    std::string role;  // "user" for a question, "ai" for an answer
    std::string content;
    bool operator==(const Turn&) const = default;
  };

  // Where questions and reports go. Each member left empty goes to APIClient::shared():
  // `stream` posts the chat request to chatPath and reads its events, `postReport` posts a
  // report to reportsPath.
  struct Service {
    std::function<AsyncStream<SSEEvent>(Body)> stream;
    std::function<Task<SaveReportResponse>(SaveReportRequest)> postReport;
  };

  static constexpr std::string_view chatPath = "/api/research/chat";
  static constexpr std::string_view reportsPath = "/api/research/reports";
  static constexpr std::chrono::seconds streamDeadlineDuration{90};

  static constexpr std::string_view notSignedInText =
      "Not signed in. Open the dashboard window and sign in to use Ask NB.";
  static constexpr std::string_view unauthenticatedText =
      "Sign in inside the Nimbaro dashboard window \u2014 your account credentials sync to "
      "native automatically once Clerk authenticates.";
  static constexpr std::string_view stalledText =
      "The response stalled for over 90 seconds. Try again \u2014 and if it keeps stalling, the "
      "AI service may be having a transient issue.";
  static constexpr std::string_view unknownErrorText = "Unknown error";

  explicit AskNBViewModel(Service service = {});
  ~AskNBViewModel();
  AskNBViewModel(const AskNBViewModel&) = delete;
  AskNBViewModel& operator=(const AskNBViewModel&) = delete;

  Published<std::string> prompt{std::string(), this};
  Published<std::string> ticker{std::string(), this};
  Published<std::string> answer{std::string(), this};
  Published<std::string> thinking{std::string(), this};
  Published<std::vector<std::string>> followups{std::vector<std::string>(), this};
  Published<bool> isStreaming{false, this};
  Published<std::optional<std::string>> error{std::nullopt, this};

  std::optional<std::string> userId;
  std::vector<Turn> transcript;
  std::optional<TaskHandle> streamTask;

  // A fresh session for the user and the page's ticker (upper-cased; none gives "").
  void reset(std::optional<std::string> userId, std::optional<std::string> ticker);
  // The number of sessions reset() has begun: what was done in one session (a saved report)
  // is not the next one's.
  std::uint64_t session() const { return session_; }
  // Stops the running question, if any.
  void cancel();
  // Sends the trimmed prompt as the next question; ignored when it is empty or while a
  // question streams.
  void send();
  // Saves the session as a report; the report's id, or none (failures set `error`).
  Task<std::optional<std::string>> saveReport();

  // One event's data: one JSON payload per non-empty line.
  void handleEventData(const std::string& data);
  // One JSON payload; anything that is not a payload is logged and dropped.
  void handlePayload(const std::string& payload);

  // The report title for the session's first question and ticker.
  static std::string reportTitle(const std::string& ticker, const std::string& headline);

 private:
  static Task<void> runStream(std::weak_ptr<AskNBViewModel> weak, std::string message,
                              std::uint64_t generation);
  Task<void> runRace(Body body);
  Task<void> consumeStream(Body body);
  void applyFailure(std::exception_ptr error);
  Service service_;
  std::uint64_t generation_ = 0;
  std::uint64_t session_ = 0;
};

}  // namespace nb
