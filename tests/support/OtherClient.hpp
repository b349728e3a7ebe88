#pragma once

// A window of another X client (a connection of its own, as another application has), for
// GUI tests that click or type "in another application".
#include <memory>
#include <string>

#include "support/XScreen.hpp"

namespace nb::test {

class OtherClient {
 public:
  enum class Focus {
    // A click gives it the keyboard, as an ordinary application window.
    takes,
    // It never takes the keyboard (no input hint), as a desktop background, a dock or an
    // on-screen keyboard: a click into it leaves the focus where it is.
    never,
  };

  // A plain white window named `name` at (x, y) of the screen, mapped; waits until the window
  // manager manages it.
  OtherClient(const std::string& name, ScreenPoint at, int width, int height,
              Focus focus = Focus::takes);
  ~OtherClient();
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;

  XWindowId window() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb::test
