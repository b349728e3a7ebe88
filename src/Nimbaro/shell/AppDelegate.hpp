#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Nimbaro/shell/LaunchSteps.hpp"
#include "platform/async/Task.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/ui/ApplicationDelegate.hpp"

namespace nb {

class Window;

// The application-level callbacks: no window tabbing, the dark title-less chrome on every
// window, the start of the native subsystems once launching has finished, the in-process
// broadcast of the push device token, the continuation of search results as stock pages, and
// the quit rule for the last window. Main thread only.
class AppDelegate final : public ApplicationDelegate,
                          public std::enable_shared_from_this<AppDelegate> {
 public:
  // The in-process notification of the push device token; its object is the token as
  // lower-case hexadecimal text (std::string).
  static constexpr std::string_view apnsTokenReceived = "NimbaroAPNsTokenReceived";
  static constexpr std::string_view launchCompleteMessage =
      "Nimbaro launch complete — all native subsystems online";

  // What the delegate works with; shared() gives the process's own, tests give their own.
  struct Environment {
    NotificationCenter* notificationCenter = nullptr;
    // The application's windows at this moment.
    std::function<std::vector<std::shared_ptr<Window>>()> windows;
    std::function<void(bool)> setAllowsAutomaticWindowTabbing;
    std::function<bool()> menuBarEnabled;
    // Hands an address to the desktop (our own scheme comes back as a deep link).
    std::function<bool(const URL&)> openURL;
    // Brings the application to the front after the link was handed over; unset where the
    // link's own handler does that (the process's: once the page is opened).
    std::function<void()> activateApplication;
    // The ticker of a search-result activity, none for anything else.
    std::function<std::optional<std::string>(const UserActivity&)> tickerFromActivity;
    LaunchSteps launch;

    static Environment shared();
  };

  explicit AppDelegate(Environment environment = Environment::shared());
  ~AppDelegate() override;
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // MARK: ApplicationDelegate
  void applicationWillFinishLaunching() override;
  void applicationDidFinishLaunching() override;
  bool applicationShouldTerminateAfterLastWindowClosed() override;
  void didRegisterForRemoteNotifications(const Data& deviceToken) override;
  void didFailToRegisterForRemoteNotifications(const std::string& error) override;
  bool continueUserActivity(const UserActivity& activity) override;

  // Stamps the shared container, styles the windows (now and whenever one becomes key) and
  // starts the launch task, without waiting for it.
  void launchNativeSubsystems();
  // Posts apnsTokenReceived with the token's hex text and logs its length (never the token).
  void publishDeviceToken(const Data& deviceToken);
  void logRegistrationFailure(const std::string& error);
  // Opens the stock page of a search-result activity through the desktop; false (nothing
  // opened) for any other activity or a ticker that makes no valid link.
  bool openStockDetail(const UserActivity& activity);
  // Dark, title-less chrome with the content under a transparent title area on black.
  static void styleWindow(Window& window);
  // Each byte as two lower-case hex digits, in order.
  static std::string hexString(const Data& bytes);

  // The launch task, once started (tests wait for it).
  const TaskHandle& launchTask() const { return launchTask_; }

 private:
  static Task<void> runLaunchTask(LaunchSteps steps);
  void windowDidBecomeKey(const Notification& notification);

  Environment environment_;
  std::optional<NotificationCenter::ObserverToken> keyWindowObserver_;
  TaskHandle launchTask_;
};

}  // namespace nb
