#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nb::test {

// A stand-in for the desktop's notification service on the test's session bus: it owns
// org.freedesktop.Notifications, records every Notify call and lets the test answer as a user
// would (ActionInvoked, NotificationClosed). Lives on the GLib main context of the test; the
// test runs the main loop while it waits (GuiTest::runMainLoopUntil).
class FakeNotificationDaemon {
 public:
  struct Notification {
    std::uint32_t id = 0;
    std::string appName;
    std::string appIcon;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;  // key, label, key, label, …
    std::map<std::string, std::string> stringHints;
    std::map<std::string, bool> boolHints;
  };

  // `capabilities`: what GetCapabilities answers ("actions", "body", "body-markup", …);
  // `serverName`: the name GetServerInformation gives.
  explicit FakeNotificationDaemon(std::vector<std::string> capabilities = {"actions", "body"},
                                  std::string serverName = "stand-in");
  ~FakeNotificationDaemon();
  FakeNotificationDaemon(const FakeNotificationDaemon&) = delete;
  FakeNotificationDaemon& operator=(const FakeNotificationDaemon&) = delete;

  // True once the bus name is ours.
  bool ready() const;
  const std::vector<Notification>& notifications() const;
  int capabilityQueries() const;

  // The user chose `action` ("default": the body) of notification `id`.
  void invokeAction(std::uint32_t id, const std::string& action);
  // The same from a service that hands out activation tokens: ActivationToken first.
  void invokeAction(std::uint32_t id, const std::string& action,
                    const std::string& activationToken);
  // The ids the clients asked to close (CloseNotification), in order.
  const std::vector<std::uint32_t>& closeCalls() const;
  // The notification went away for `reason` (1 expired, 2 dismissed, 3 closed by a call).
  void close(std::uint32_t id, std::uint32_t reason);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb::test
