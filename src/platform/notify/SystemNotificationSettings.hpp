#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

// The desktop's own notification settings, where one is known: GNOME Settings' Notifications
// panel and KDE Plasma's Notifications module. Other desktops have none we know how to open.
class SystemNotificationSettings {
 public:
  enum class Desktop { gnome, kde, other };

  SystemNotificationSettings() = delete;

  // From XDG_CURRENT_DESKTOP (a colon-separated list; GNOME also covers Unity and Ubuntu's
  // session, KDE Plasma reports "KDE").
  static Desktop desktop(std::string_view currentDesktop);
  static Desktop currentDesktop();
  // Where the user allows or silences Nimbaro's notifications on that desktop.
  static std::string placeName(Desktop desktop);
  // The program and arguments that open the notification settings, searched for on PATH;
  // none where the desktop has none or the program is not installed.
  static std::optional<std::vector<std::string>> command(Desktop desktop);
  // Opens them for the current desktop; false (logged) when it cannot.
  static bool open();
};

}  // namespace nb
