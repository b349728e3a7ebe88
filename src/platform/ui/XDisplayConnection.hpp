#pragma once

#include <functional>
#include <memory>
#include <string>

// Xlib's own names, declared here so that users of this header need not take in Xlib's macros
// (which break glibmm's headers when they come first).
typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace nb {

// A connection of our own to an X display, read on the default main loop: every event that
// arrives on it is handed to the handler, and nothing wakes while none arrives. Events asked
// for on this connection (key grabs, XInput selections on the root window) then reach this
// process without going through the toolkit's own connection.
class XDisplayConnection {
 public:
  using EventHandler = std::function<void(XEvent&)>;

  // The display named `name` (the environment's DISPLAY when empty); none when it cannot be
  // opened.
  static std::unique_ptr<XDisplayConnection> open(const std::string& name, EventHandler handler);

  struct Opened {
    explicit Opened() = default;
  };
  // Made by open() only.
  XDisplayConnection(Opened, Display* display, EventHandler handler);
  ~XDisplayConnection();
  XDisplayConnection(const XDisplayConnection&) = delete;
  XDisplayConnection& operator=(const XDisplayConnection&) = delete;

  Display* display() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
