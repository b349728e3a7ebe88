#pragma once

#include <string>

#include "platform/speech/SpeechPermissions.hpp"

namespace nb {

// The questions for speech recognition and the microphone on GTK: a dialog in front of the
// application's active window with "Don't Allow" and "Allow". Closing it counts as "Don't
// Allow". Needs an initialised toolkit when the prompt runs.
class SpeechPermissionPromptDialog {
 public:
  SpeechPermissionPromptDialog() = delete;

  // A prompt naming the application as `applicationName`.
  static SpeechPermissions::Prompt prompt(std::string applicationName);
};

}  // namespace nb
