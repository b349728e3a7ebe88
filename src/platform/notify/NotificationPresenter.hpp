#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nb {

// Where the notification centre shows notifications and hears the user's answers: the
// desktop's notification service (DesktopNotifications), or a stand-in in tests.
class NotificationPresenter {
 public:
  // One notification as the desktop shows it.
  struct Notification {
    std::string summary;
    std::string body;
    // Buttons, in order: identifier and label. The identifier "default" stands for a click on
    // the notification's body. The presenter leaves them out where the desktop has no buttons.
    std::vector<std::pair<std::string, std::string>> actions;
  };

  // Why the desktop closed a notification (the desktop notification protocol's reasons).
  enum class CloseReason : std::uint32_t { expired = 1, dismissed = 2, closed = 3, undefined = 4 };

  struct Listener {
    // A button (or the body, "default") of the notification with this id was chosen.
    std::function<void(std::uint32_t id, const std::string& action)> actionInvoked;
    std::function<void(std::uint32_t id, CloseReason reason)> closed;
  };

  virtual ~NotificationPresenter() = default;

  // Shows the notification; `shown` gets the desktop's id for it, or none when it could not be
  // shown (the presenter logs why). `shown` runs later on the main thread, never inside show.
  virtual void show(Notification notification,
                    std::function<void(std::optional<std::uint32_t> id)> shown) = 0;
  // Where the answers go; replaces the previous listener.
  virtual void setListener(Listener listener) = 0;
  // Takes the notification with this id off the desktop (once the user has answered it).
  virtual void close(std::uint32_t id) = 0;
};

}  // namespace nb
