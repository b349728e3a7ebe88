#pragma once

#include <functional>
#include <optional>
#include <string>

namespace nb {

// A question asking the user to allow something: a dialog in front of the application's
// active window with `message`, `detail` below it, and "Don't Allow" and "Allow" ("Allow" the
// default). `answer` gets true for "Allow", false for "Don't Allow" and none when the dialog
// is closed without either. Needs an initialised toolkit.
class AllowQuestionDialog {
 public:
  AllowQuestionDialog() = delete;

  static void ask(const std::string& message, const std::string& detail,
                  std::function<void(std::optional<bool>)> answer);
  // The same question, modal for the window the user works in and kept in front of it: the
  // application's window that has the keyboard, else its main window.
  static void askModal(const std::string& message, const std::string& detail,
                       std::function<void(std::optional<bool>)> answer);
};

}  // namespace nb
