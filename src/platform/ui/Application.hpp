#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Scene.hpp"

namespace nb {

class ApplicationDelegate;
class Window;
struct UserActivity;

// The desktop application: one running instance per user session, the windows of its scenes,
// the application menu and the rule that decides whether closing the last window quits.
//
// A second launch does not start a second application: it hands its links (the arguments)
// to the running one over the session bus and exits; the running one passes each link to the
// main window group's open-URL handler. Main thread only; at most one per process.
class Application {
 public:
  struct Configuration {
    // Reverse-DNS name; also the single instance's name on the session bus and the name of
    // the desktop entry and icon.
    std::string applicationId;
    // The product name, for the menu and the About dialog.
    std::string name;
    std::shared_ptr<ApplicationDelegate> delegate;
    // The scenes; evaluated once at start-up, after the delegate's will-finish callback.
    std::function<std::vector<Scene>()> body;
    // Commands of the running instance, by name: `PROGRAM --NAME` runs the command in the
    // running instance (starting one when none runs) and the launch then ends, as a link is
    // handed over.
    std::vector<std::pair<std::string, std::function<void()>>> commands = {};
  };

  // True when the environment names a display (DISPLAY or WAYLAND_DISPLAY).
  // A process the bus started as a service (`--gapplication-service`, for the desktop's
  // search) that has no window and no tray item to quit it from ends this long after the last
  // search; whether it may is looked at every serviceIdleCheckMilliseconds.
  static constexpr unsigned serviceIdleTimeoutMilliseconds = 15000;
  static constexpr unsigned serviceIdleCheckMilliseconds = 2000;

  static bool displayAvailable();
  // The application of this process while it exists, else null.
  static Application* current();

  explicit Application(Configuration configuration);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs the main loop until the application quits; returns the process's exit status.
  // Arguments that are not options are links to open.
  int run(int argc, char** argv);

  // Every window of the application, most recently active first.
  std::vector<std::shared_ptr<Window>> windows() const;
  // The windows of the main window group alone, in the same order: not the settings window,
  // dialogs or panels.
  std::vector<std::shared_ptr<Window>> mainWindows() const;
  // The main window that shows the current page (the group's `currentPage`), else the most
  // recently active main window; null while there is no main window.
  std::shared_ptr<Window> currentMainWindow() const;
  // Brings the application to the front, the one way every path that shows a page does (links,
  // notifications, search results, the tray): the window that shows the current page — a new
  // main window when there is none, not the settings window or a dialog — is un-minimized,
  // raised and given the keyboard focus. A token the desktop gave for this request (see
  // takeActivationToken) goes with it.
  void activate();
  // How many times activate() ran in this process (each request should bring one).
  std::size_t activationCount() const;
  // A token another process gave for bringing our window forward (an xdg-activation token or
  // an X11 startup id: a notification's ActivationToken, the platform data of a link handed
  // over). The next activate() within a few seconds uses it, once.
  void takeActivationToken(std::string token);
  // Opens the settings window, or brings it to the front.
  void openSettings();
  void quit();

  // Asks for a device token for pushed notifications; the delegate hears the outcome later.
  void registerForRemoteNotifications();
  // Continues an activity the desktop hands back (a search result): asks the delegate.
  bool continueUserActivity(const UserActivity& activity);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
