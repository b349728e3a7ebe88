#include "Nimbaro/service/AlertsSettingsModel.hpp"

#include <exception>
#include <optional>

#include "Nimbaro/shell/Log.hpp"
#include "platform/notify/SystemNotificationSettings.hpp"

namespace nb {

AlertsSettingsModel::StatusRow AlertsSettingsModel::statusRow(Status status,
                                                              const std::string& place) {
  switch (status) {
    case Status::notDetermined:
      return {"Notifications not yet requested", "questionmark.circle", SymbolColor::secondary,
              false, true};
    case Status::denied:
      return {"Notifications denied — enable in " + place, "xmark.octagon.fill",
              SymbolColor::bearish, true, false};
    case Status::authorized:
      return {"Notifications allowed", "checkmark.circle.fill", SymbolColor::bullish, false, false};
  }
  return {"Unknown notification status", "questionmark.circle", SymbolColor::secondary, false,
          false};
}

const std::vector<std::string>& AlertsSettingsModel::categoryLabels() {
  static const std::vector<std::string> labels = {"Signal change alerts", "Price target alerts",
                                                  "SEC filing alerts (S-1, 10-K, 10-Q)",
                                                  "News keyword alerts", "Volume spike alerts"};
  return labels;
}

AlertsSettingsModel::AlertsSettingsModel(UserNotificationCenter& center) : center_(center) {}

void AlertsSettingsModel::refreshStatus() {
  authStatus_ = center_.authorizationStatus();
  if (changed) changed();
}

Task<void> AlertsSettingsModel::requestPermission() {
  std::optional<std::string> failure;
  try {
    (void)co_await center_.requestAuthorization(UserNotificationCenter::alert |
                                                UserNotificationCenter::sound |
                                                UserNotificationCenter::badge);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (failure) Log::settings().error("UN authorization failed: %{public}s", failure->c_str());
  refreshStatus();
}

bool AlertsSettingsModel::openSystemSettings() {
  return SystemNotificationSettings::open();
}

}  // namespace nb
