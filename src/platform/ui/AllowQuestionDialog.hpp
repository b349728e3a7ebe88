#pragma once

#include <functional>
#include <string>

namespace nb {

// A question asking the user to allow something: a dialog in front of the application's
// active window with `message`, `detail` below it, and "Don't Allow" and "Allow" ("Allow" the
// default). `answer` gets true for "Allow" only; closing the dialog counts as "Don't Allow".
// Needs an initialised toolkit.
class AllowQuestionDialog {
 public:
  AllowQuestionDialog() = delete;

  static void ask(const std::string& message, const std::string& detail,
                  std::function<void(bool)> answer);
};

}  // namespace nb
