#pragma once

#include <giomm/dbusconnection.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/notify/NotificationPresenter.hpp"

namespace nb {

// Notifications through the desktop's notification service (org.freedesktop.Notifications on
// the session bus). Each notification names the application's desktop entry, so the desktop
// groups them under it. Buttons are sent only when the service says it shows actions; a body
// is escaped where the service reads markup. The service's ActionInvoked and
// NotificationClosed signals for our notifications go to the listener, its ActivationToken to
// the token sink. Main thread only.
class DesktopNotifications final : public NotificationPresenter {
 public:
  struct Identity {
    std::string applicationName;  // shown by the desktop as the sender
    std::string iconName;         // a theme icon name
    std::string desktopEntry;     // the desktop file's name without ".desktop"
  };

  static constexpr const char* busName = "org.freedesktop.Notifications";
  static constexpr const char* objectPath = "/org/freedesktop/Notifications";
  static constexpr const char* interfaceName = "org.freedesktop.Notifications";

  DesktopNotifications(const Glib::RefPtr<Gio::DBus::Connection>& connection, Identity identity);
  ~DesktopNotifications() override;
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  void show(Notification notification,
            std::function<void(std::optional<std::uint32_t> id)> shown) override;
  void setListener(Listener listener) override;
  void close(std::uint32_t id) override;
  // Where the service's ActivationToken for one of our notifications goes: it comes just
  // before the ActionInvoked of the button the user chose, and lets the window that action
  // brings forward take the focus.
  void setActivationTokenSink(std::function<void(const std::string& token)> sink);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace nb
