#pragma once

#include <functional>
#include <string>

namespace nb {

// Tells the user something they must know or act on: a dialog in front of the application's
// active window with `message`, `detail` below it and one "OK" button. `dismissed` (optional)
// runs once the dialog is gone, however it was closed. Needs an initialised toolkit.
class MessageAlert {
 public:
  MessageAlert() = delete;

  static void show(const std::string& message, const std::string& detail,
                   std::function<void()> dismissed = nullptr);
};

}  // namespace nb
