#include "Nimbaro/assistant/SpeechDictation.hpp"

namespace nb {

SpeechDictation::SpeechDictation() = default;
SpeechDictation::~SpeechDictation() = default;

void SpeechDictation::toggle() {
  if (isRecording.get()) {
    stop();
    return;
  }
  spawn(start());
}

Task<void> SpeechDictation::start() {
  if (isRecording.get()) co_return;
  error = std::optional<std::string>("Speech recognition isn't available right now.");
  co_return;
}

void SpeechDictation::stop() {
  isRecording = false;
}

}  // namespace nb
