#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/Task.hpp"
#include "platform/notify/NotificationCategory.hpp"
#include "platform/notify/NotificationPresenter.hpp"
#include "platform/notify/UserNotification.hpp"
#include "platform/notify/UserNotificationCenterDelegate.hpp"

namespace nb {

class DefaultsSuite;

// The application's desktop notifications: their categories, their delegate and the user's
// permission to show them. The desktop asks no permission of its own, so the centre asks the
// user once, through a prompt the application installs, and keeps the answer in a defaults
// suite. Main thread only.
//
// A delivered notification is shown through the presenter (the desktop's notification
// service) when the user allows notifications. While a window of the application is active the
// delegate decides whether it shows; otherwise it always does. The category's buttons become
// the notification's buttons; the user's choice, a click on the body and (for categories that
// ask for it) a dismissal reach the delegate as its answer.
class UserNotificationCenter {
 public:
  enum class AuthorizationStatus { notDetermined, denied, authorized };

  enum AuthorizationOption : unsigned {
    alert = 1 << 0,
    sound = 1 << 1,
    badge = 1 << 2,
  };

  // Asks the user whether the application may notify; calls `answer` exactly once, on the
  // main thread, with the choice, or with none when the user closes the question unanswered
  // (which leaves the question open for a later request).
  using Prompt = std::function<void(unsigned options,
                                    std::function<void(std::optional<bool> granted)> answer)>;

  // Whether a stored "Don't Allow" answers a request at once, or the question is put to the
  // user again (who asked for that in the application's own notification settings).
  enum class StoredRefusal { stands, askAgain };

  // What became of a delivered notification.
  enum class Delivery {
    shown,             // the desktop shows it
    notYetAllowed,     // the user has not answered the notification question
    notAllowed,        // the user answered "Don't Allow"
    silenced,          // it arrived in front and the delegate chose not to show it
    notShownByDesktop  // the desktop's notification service did not show it (logged)
  };
  // Why a delivery other than `shown` showed nothing, in a few words for the user.
  static std::string_view reason(Delivery delivery);

  // A request for permission that could not be put to the user.
  class AuthorizationError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // Where the answer is kept.
  static constexpr std::string_view authorizationKey = "notifications.authorizationStatus";

  // The process's centre, keeping its answer in the standard defaults suite.
  static UserNotificationCenter& current();

  // Throws std::invalid_argument for a null suite.
  explicit UserNotificationCenter(std::shared_ptr<DefaultsSuite> store);
  ~UserNotificationCenter();
  UserNotificationCenter(const UserNotificationCenter&) = delete;
  UserNotificationCenter& operator=(const UserNotificationCenter&) = delete;

  // Not owned; an expired delegate counts as none.
  void setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate);
  std::shared_ptr<UserNotificationCenterDelegate> delegate() const;

  void setNotificationCategories(std::set<NotificationCategory> categories);
  const std::set<NotificationCategory>& notificationCategories() const { return categories_; }

  AuthorizationStatus authorizationStatus() const;
  void setAuthorizationPrompt(Prompt prompt) { prompt_ = std::move(prompt); }

  // Where notifications are shown; none shows nothing.
  void setPresenter(std::shared_ptr<NotificationPresenter> presenter);
  // Whether a window of the application is active now; unset counts as not in front.
  void setInFront(std::function<bool()> inFront) { inFront_ = std::move(inFront); }

  // A notification arrives (a pushed one, through the application's entry point). `delivered`,
  // when given, hears once what became of it, on the main thread: at once when it is not
  // shown, or when the desktop has answered.
  void deliver(UserNotificationRequest request, std::function<void(Delivery)> delivered = {});
  // Notifications shown and not yet answered or closed.
  std::size_t pendingCount() const { return shown_.size(); }
  // Takes every notification still shown off the desktop: the application quits, and their
  // buttons would answer nothing.
  void withdrawAll();

  // True when the user allows notifications. A stored answer is given at once (a refusal only
  // with StoredRefusal::stands); otherwise the prompt asks the user and this waits for the
  // answer, which is then stored. A question closed unanswered gives false and stores nothing.
  // Requests made while the question is open share its answer. Throws AuthorizationError when
  // the user must be asked but no prompt is installed.
  Task<bool> requestAuthorization(unsigned options,
                                  StoredRefusal storedRefusal = StoredRefusal::stands);

 private:
  // The stored answer and the tasks waiting for an open question; shared with the prompt's
  // answer callback, which may come after the centre is gone.
  struct State;

  void present(const UserNotification& notification, std::function<void(Delivery)> delivered);
  void actionInvoked(std::uint32_t id, const std::string& action);
  void closed(std::uint32_t id, NotificationPresenter::CloseReason reason);
  void respond(const UserNotification& notification, std::string actionIdentifier);
  const NotificationCategory* category(const std::string& identifier) const;

  std::shared_ptr<State> state_;
  std::weak_ptr<UserNotificationCenterDelegate> delegate_;
  std::set<NotificationCategory> categories_;
  Prompt prompt_;
  std::shared_ptr<NotificationPresenter> presenter_;
  std::function<bool()> inFront_;
  // What the desktop shows now, by the desktop's id.
  std::map<std::uint32_t, UserNotification> shown_;
  // Lets answers that arrive after the centre is gone go nowhere.
  std::shared_ptr<UserNotificationCenter*> lifetime_;
};

}  // namespace nb
