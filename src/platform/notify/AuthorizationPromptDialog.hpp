#pragma once

#include <string>

#include "platform/notify/UserNotificationCenter.hpp"

namespace nb {

// The question the notification centre puts to the user on GTK: a dialog in front of the
// application's active window with "Don't Allow" and "Allow". Closing it answers nothing, so
// the question stays open. The dialog is modal for the main window while there is one. Needs an
// initialised toolkit when the prompt runs.
class AuthorizationPromptDialog {
 public:
  AuthorizationPromptDialog() = delete;

  // A prompt naming the application as `applicationName`.
  static UserNotificationCenter::Prompt prompt(std::string applicationName);
};

}  // namespace nb
