#pragma once

#include <string>
#include <string_view>

#include "platform/ui/WindowChrome.hpp"

namespace nb {

// One window of the application, as code outside the toolkit sees it. The application's own
// windows implement it on GTK; tests use stand-ins. Main thread only.
class Window {
 public:
  // Posted on NotificationCenter::defaultCenter() whenever a window of the application becomes
  // the active (key) window; the object is the std::shared_ptr<Window> of that window.
  static constexpr std::string_view didBecomeKeyNotification = "WindowDidBecomeKey";

  virtual ~Window() = default;

  // Whether the desktop may group the application's windows as tabs. GTK never does, so this
  // only keeps the application's choice; it starts true, as on desktops that do.
  static void setAllowsAutomaticWindowTabbing(bool allow);
  static bool allowsAutomaticWindowTabbing();

  virtual std::string title() const = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual bool isVisible() const = 0;
  // Shows the window in front of the others and gives it the keyboard focus.
  virtual void present() = 0;

  virtual WindowChrome chrome() const = 0;
  // Replaces the chrome; applying the same chrome again changes nothing.
  virtual void applyChrome(const WindowChrome& chrome) = 0;

 protected:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
};

}  // namespace nb
