#pragma once

#include <optional>
#include <string>

#include "platform/async/Task.hpp"
#include "platform/foundation/Published.hpp"

namespace nb {

// Speech from the microphone as text for the assistant's question field. The assistant view
// owns one for its whole life: its microphone button and Ctrl+D call toggle(), sending calls
// stop(), the transcript is copied into the field while recording and `error` is shown in an
// alert. Main thread only.
//
// This build has no recognizer yet: every start ends in the "isn't available" error.
class SpeechDictation : public ObservableObject {
 public:
  SpeechDictation();
  ~SpeechDictation();
  SpeechDictation(const SpeechDictation&) = delete;
  SpeechDictation& operator=(const SpeechDictation&) = delete;

  Published<std::string> transcript{std::string(), this};
  Published<bool> isRecording{false, this};
  Published<std::optional<std::string>> error{std::nullopt, this};
  Published<bool> permissionDenied{false, this};

  // Stops while recording; otherwise starts a task that awaits start(). Returns at once.
  void toggle();
  // Starts recording; failures end up in `error`.
  Task<void> start();
  // Ends recording and lets the recognizer finish.
  void stop();
};

}  // namespace nb
