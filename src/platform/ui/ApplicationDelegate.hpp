#pragma once

#include <string>

#include "platform/foundation/Data.hpp"

namespace nb {

struct UserActivity;

// Application-level callbacks, all on the main thread. Every one has a harmless default.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;

  // Start-up, before the scenes are built.
  virtual void applicationWillFinishLaunching() {}
  // Start-up, once the first main window exists.
  virtual void applicationDidFinishLaunching() {}
  // Asked when the last window has closed: true quits the application.
  virtual bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
  // Outcome of Application::registerForRemoteNotifications().
  virtual void didRegisterForRemoteNotifications(const Data& deviceToken) { (void)deviceToken; }
  virtual void didFailToRegisterForRemoteNotifications(const std::string& error) { (void)error; }
  // An activity handed back by the desktop; true when the application continued it.
  virtual bool continueUserActivity(const UserActivity& activity) {
    (void)activity;
    return false;
  }
};

}  // namespace nb
