#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/URL.hpp"

namespace nb {

// Hands links of an application's own scheme to that application without the desktop's
// scheme handler, which a build that is not installed does not have: to the running instance
// over the session bus (GApplication's Open on its bus name, the application id), or, when no
// instance runs, by starting the application's program with the link. The started program
// inherits this process's environment (its data folders, its service). Either way the link
// goes with an activation token of the user's click, so that the desktop lets the window that
// shows it come to the front. Main thread.
class AppLinkHandover {
 public:
  // `program`: the application's executable, absolute, or a name looked up on PATH.
  AppLinkHandover(std::string applicationId, std::string program);
  ~AppLinkHandover();
  AppLinkHandover(const AppLinkHandover&) = delete;
  AppLinkHandover& operator=(const AppLinkHandover&) = delete;

  // Hands the link over; what became of it is logged in the widget host's log. The call
  // returns at once: the bus answers later on the main loop.
  void open(const URL& link);

  // The executable `name` in this process's own folder (an install's bin/, a build's src/),
  // when it is there; none otherwise.
  static std::optional<std::string> programBeside(const std::string& name);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;  // shared with bus answers that may come after this is gone
};

}  // namespace nb
