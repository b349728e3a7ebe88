#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/async/Task.hpp"
#include "platform/notify/UserNotificationCenter.hpp"

namespace nb {

class SettingsStore;

// What the Notifications pane shows and does, without the toolkit: the permission status row,
// the permission request, the desktop's notification settings and the alert switches.
class AlertsSettingsModel {
 public:
  using Status = UserNotificationCenter::AuthorizationStatus;
  enum class SymbolColor { secondary, bearish, bullish };

  struct StatusRow {
    std::string text;
    std::string symbol;
    SymbolColor color;
    bool showsAllow;         // "Allow Notifications" at the end of the row: asks again
    bool showsOpenSettings;  // "Open Notification Settings" below the row
    bool showsRequest;       // "Request notification permission" below the row
  };

  static constexpr const char* permissionHeader = "System Permission";
  static constexpr const char* categoriesHeader = "Alert Categories";
  static constexpr const char* allowTitle = "Allow Notifications";
  static constexpr const char* openSettingsTitle = "Open Notification Settings";
  static constexpr const char* requestTitle = "Request notification permission";
  static constexpr const char* masterTitle = "Master switch — enable notifications";
  static constexpr const char* caption =
      "These toggles silence categories of alerts locally on this computer. To configure which "
      "tickers and thresholds trigger alerts, use the Watchlist & Alerts panel inside the "
      "dashboard.";
  static constexpr const char* cannotOpenSettings =
      "This desktop has no notification settings that Nimbaro can open.";

  // The status row for `status`. The question is Nimbaro's own, so a refusal is taken back
  // here ("Allow Notifications" asks again); the desktop's notification settings, which can
  // silence Nimbaro on their own, are offered too where `desktopSettingsKnown`.
  static StatusRow statusRow(Status status, bool desktopSettingsKnown);
  // The five category switches' labels, in order.
  static const std::vector<std::string>& categoryLabels();

  explicit AlertsSettingsModel(UserNotificationCenter& center);

  // Starts as not determined, until the first refresh.
  Status authStatus() const { return authStatus_; }
  // Reads the centre's status; `changed` runs after.
  void refreshStatus();
  // Asks for permission, again after a refusal (a failure is logged in "settings"), then
  // refreshes, whatever the answer. Registers nothing.
  Task<void> requestPermission();
  // Whether this desktop has notification settings we can open, and where they are.
  static bool desktopSettingsKnown();
  static std::string desktopSettingsPlace();
  // Opens the desktop's notification settings; false when this desktop has none we can open.
  static bool openSystemSettings();

  std::function<void()> changed;

 private:
  UserNotificationCenter& center_;
  Status authStatus_ = Status::notDetermined;
};

}  // namespace nb
