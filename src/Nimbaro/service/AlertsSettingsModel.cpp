/*
 * Supplies the Notifications pane's logic without widgets. statusRow is a pure mapping from
 * authorization status to the row's text, symbol, colour and which buttons show. categoryLabels is
 * the fixed list of category names. The model caches the centre's status in authStatus_;
 * refreshStatus reads it again and reports through changed. requestPermission always ends with
 * that refresh, whether the request was granted, refused or threw.
 */
#include "Nimbaro/service/AlertsSettingsModel.hpp"

#include <exception>
#include <optional>

#include "Nimbaro/shared/Log.hpp"
#include "platform/notify/SystemNotificationSettings.hpp"

namespace nb {

AlertsSettingsModel::StatusRow AlertsSettingsModel::statusRow(Status status,
                                                              bool desktopSettingsKnown) {
  switch (status) {
    case Status::notDetermined:
      // Not yet asked: only the request button below the row shows, with no Allow and no settings
      // button.
      return {"Notifications not yet requested",
              "questionmark.circle",
              SymbolColor::secondary,
              false,
              false,
              true};
    case Status::denied:
      // Denied: Allow shows in the row, and the settings button shows only when the desktop's
      // settings can be opened. With desktopSettingsKnown false, only Allow remains.
      return {std::string("Notifications denied — enable with \u201c") + allowTitle + "\u201d",
              "xmark.octagon.fill",
              SymbolColor::bearish,
              true,
              desktopSettingsKnown,
              false};
    case Status::authorized:
      return {"Notifications allowed",
              "checkmark.circle.fill",
              SymbolColor::bullish,
              false,
              false,
              false};
  }
  // Reached only for a status value outside the three handled cases; no buttons show.
  return {"Unknown notification status",
          "questionmark.circle",
          SymbolColor::secondary,
          false,
          false,
          false};
}

const std::vector<std::string>& AlertsSettingsModel::categoryLabels() {
  // Built once on first call. The view pairs these labels by index with five settings, so the
  // order matters.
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

// Passes askAgain so the question can be put again after a refusal. The granted result is
// discarded because refreshStatus reads the resulting status anyway.
Task<void> AlertsSettingsModel::requestPermission() {
  std::optional<std::string> failure;
  try {
    (void)co_await center_.requestAuthorization(UserNotificationCenter::alert |
                                                    UserNotificationCenter::sound |
                                                    UserNotificationCenter::badge,
                                                UserNotificationCenter::StoredRefusal::askAgain);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // A thrown error is logged only; the row then shows whatever status the centre reports.
  if (failure) Log::settings().error("UN authorization failed: %s", failure->c_str());
  refreshStatus();
}

bool AlertsSettingsModel::desktopSettingsKnown() {
  return SystemNotificationSettings::command(SystemNotificationSettings::currentDesktop())
      .has_value();
}

std::string AlertsSettingsModel::desktopSettingsPlace() {
  return SystemNotificationSettings::placeName(SystemNotificationSettings::currentDesktop());
}

bool AlertsSettingsModel::openSystemSettings() {
  return SystemNotificationSettings::open();
}

}  // namespace nb
