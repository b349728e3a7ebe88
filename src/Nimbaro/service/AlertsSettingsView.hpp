#pragma once

#include <memory>

#include "platform/ui/View.hpp"

namespace nb {

class SettingsStore;
class UserNotificationCenter;

// The Notifications pane: whether the user lets Nimbaro notify (with the permission request
// or the way to the desktop's notification settings) and the switches that decide which
// notifications show while Nimbaro is in front. The status is read again each time the pane
// is shown.
class AlertsSettingsView final : public View {
 public:
  explicit AlertsSettingsView(SettingsStore& settings);
  AlertsSettingsView(SettingsStore& settings, UserNotificationCenter& center);
  ~AlertsSettingsView() override;

  Gtk::Widget& widget() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
