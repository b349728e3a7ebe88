/*
 * Routes each delivered notification through the stored permission, then, when the application is
 * in front, through the delegate's willPresent, and finally to the presenter. Each notification
 * the presenter shows is kept in shown_ under the desktop's id, so the presenter's action and
 * close callbacks can be matched back to it and passed to the delegate's didReceive. Permission is
 * a string under authorizationKey in the defaults suite; requestAuthorization answers from it or
 * opens one prompt, parking every concurrent request's continuation in the shared State until the
 * answer. Callbacks handed out hold only a weak reference to lifetime_, or the State itself, so
 * late answers never reach a destroyed centre.
 */
#include "platform/notify/UserNotificationCenter.hpp"

#include <utility>

#include "platform/async/Continuation.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/log/Logger.hpp"

namespace nb {

namespace {

constexpr std::string_view kAuthorized = "authorized";
constexpr std::string_view kDenied = "denied";

const Logger& log() {
  static const Logger logger(Bundle::main().bundleIdentifier(), "notify");
  return logger;
}

}  // namespace

struct UserNotificationCenter::State {
  std::shared_ptr<DefaultsSuite> store;
  bool asking = false;
  std::vector<Continuation<bool>> waiting;

  // A question closed unanswered stores nothing: it stays open for the next request.
  void answer(std::optional<bool> granted) {
    if (granted) {
      store->set(std::string(authorizationKey), std::string(*granted ? kAuthorized : kDenied));
    }
    asking = false;
    // waiting is swapped out before resuming, so a continuation that starts a new request while
    // being resumed joins a fresh list rather than the one being iterated; an unanswered close
    // resumes every waiter with false.
    for (const auto& c : std::exchange(waiting, {})) c.resume(granted.value_or(false));
  }
};

UserNotificationCenter& UserNotificationCenter::current() {
  static UserNotificationCenter center(DefaultsSuite::standard());
  return center;
}

// lifetime_ points at this centre; callbacks keep only weak copies, which stop locking once the
// centre and its lifetime_ are destroyed.
UserNotificationCenter::UserNotificationCenter(std::shared_ptr<DefaultsSuite> store)
    : state_(std::make_shared<State>()),
      lifetime_(std::make_shared<UserNotificationCenter*>(this)) {
  if (!store) throw std::invalid_argument("UserNotificationCenter needs a defaults suite");
  state_->store = std::move(store);
}

UserNotificationCenter::~UserNotificationCenter() {
  if (presenter_) presenter_->setListener({});
}

void UserNotificationCenter::setPresenter(std::shared_ptr<NotificationPresenter> presenter) {
  if (presenter_) presenter_->setListener({});
  presenter_ = std::move(presenter);
  // Ids in shown_ were issued by the previous presenter and cannot match the new one's callbacks,
  // so they are forgotten without being closed.
  shown_.clear();
  if (!presenter_) return;
  std::weak_ptr<UserNotificationCenter*> weak = lifetime_;
  presenter_->setListener(NotificationPresenter::Listener{
      [weak](std::uint32_t id, const std::string& action) {
        if (auto self = weak.lock()) (*self)->actionInvoked(id, action);
      },
      [weak](std::uint32_t id, NotificationPresenter::CloseReason reason) {
        if (auto self = weak.lock()) (*self)->closed(id, reason);
      }});
}

std::string_view UserNotificationCenter::reason(Delivery delivery) {
  switch (delivery) {
    case Delivery::shown:
      return "it is shown";
    case Delivery::notYetAllowed:
      return "notifications are not allowed yet (the notification question has not been answered)";
    case Delivery::notAllowed:
      return "notifications are not allowed (the notification question was answered "
             "\u201cDon't Allow\u201d)";
    case Delivery::silenced:
      return "it arrived while the application was in front, where its notification settings "
             "silence it (the master switch or its category's switch is off)";
    case Delivery::notShownByDesktop:
      return "the desktop's notification service did not show it";
  }
  return "it was not shown";
}

void UserNotificationCenter::deliver(UserNotificationRequest request,
                                     std::function<void(Delivery)> delivered) {
  const auto tell = [&delivered](Delivery d) {
    if (delivered) delivered(d);
  };
  // Permission is checked before anything else: without a stored "authorized", nothing is shown
  // and delivered hears notAllowed or notYetAllowed at once, even while in front.
  if (const AuthorizationStatus status = authorizationStatus();
      status != AuthorizationStatus::authorized) {
    log().info("notification %s not shown: notifications are not allowed",
               request.identifier.c_str());
    return tell(status == AuthorizationStatus::denied ? Delivery::notAllowed
                                                      : Delivery::notYetAllowed);
  }
  UserNotification notification{Date::now(), std::move(request)};
  std::shared_ptr<UserNotificationCenterDelegate> d = delegate();
  // Out of front, or with no inFront_ set, the notification goes straight to the presenter without
  // asking the delegate.
  if (!inFront_ || !inFront_()) {
    present(notification, std::move(delivered));
    return;
  }
  if (!d) return tell(Delivery::silenced);
  std::weak_ptr<UserNotificationCenter*> weak = lifetime_;
  // answered turns a second call of the delegate's completion into a no-op, and the lock drops the
  // answer if the centre was destroyed while the delegate decided.
  auto answered = std::make_shared<bool>(false);
  d->willPresent(*this, notification, [weak, answered, notification, delivered](unsigned options) {
    if (std::exchange(*answered, true)) return;
    auto self = weak.lock();
    if (!self) return;
    // Either banner or list shows it; sound or badge alone, or none, counts as silenced.
    if (options & (UserNotificationCenterDelegate::banner | UserNotificationCenterDelegate::list)) {
      (*self)->present(notification, delivered);
    } else if (delivered) {
      delivered(Delivery::silenced);
    }
  });
}

const NotificationCategory* UserNotificationCenter::category(const std::string& identifier) const {
  for (const NotificationCategory& c : categories_) {
    if (c.identifier == identifier) return &c;
  }
  return nullptr;
}

void UserNotificationCenter::present(const UserNotification& notification,
                                     std::function<void(Delivery)> delivered) {
  if (!presenter_) {
    if (delivered) delivered(Delivery::notShownByDesktop);
    return;
  }
  const UserNotificationContent& content = notification.request.content;
  // Every shown notification carries the default action first, then its category's buttons in the
  // set's order; an unknown or empty category adds none.
  NotificationPresenter::Notification shown{content.title, content.body, {}};
  // A click on the body answers like the desktop's own default action.
  shown.actions.emplace_back(std::string(UserNotificationResponse::defaultActionIdentifier),
                             "Open");
  if (const NotificationCategory* c = category(content.categoryIdentifier)) {
    for (const NotificationAction& a : c->actions)
      shown.actions.emplace_back(a.identifier, a.title);
  }
  std::weak_ptr<UserNotificationCenter*> weak = lifetime_;
  // The presenter answers with the desktop's id or none; only an id, with the centre still alive,
  // is recorded in shown_, while delivered hears the outcome even if the centre is gone.
  presenter_->show(std::move(shown), [weak, notification, delivered = std::move(delivered)](
                                         std::optional<std::uint32_t> id) {
    if (auto self = weak.lock(); self && id) (*self)->shown_[*id] = notification;
    if (delivered) delivered(id ? Delivery::shown : Delivery::notShownByDesktop);
  });
}

void UserNotificationCenter::actionInvoked(std::uint32_t id, const std::string& action) {
  auto it = shown_.find(id);
  if (it == shown_.end()) return;  // another application's, or already answered
  // Answered: it leaves the desktop, whose buttons would otherwise stay on screen and answer
  // nothing (not every notification service removes a notification after an action). The
  // close that follows is no dismissal.
  UserNotification notification = std::move(it->second);
  // Erasing the entry before close() means the close callback that follows finds nothing in shown_
  // and returns early, so no dismiss response is sent.
  shown_.erase(it);
  if (presenter_) presenter_->close(id);
  respond(notification, action);
}

void UserNotificationCenter::withdrawAll() {
  // shown_ is emptied first, so close callbacks for these ids find no entry and send no dismissal.
  auto shown = std::exchange(shown_, {});
  if (!presenter_) return;
  for (const auto& entry : shown) presenter_->close(entry.first);
}

void UserNotificationCenter::closed(std::uint32_t id, NotificationPresenter::CloseReason reason) {
  auto it = shown_.find(id);
  if (it == shown_.end()) return;
  UserNotification notification = std::move(it->second);
  shown_.erase(it);
  // The entry is removed for every close reason, but only a user dismissal of a category with
  // customDismissAction reaches the delegate.
  if (reason != NotificationPresenter::CloseReason::dismissed) return;
  const NotificationCategory* c = category(notification.request.content.categoryIdentifier);
  if (!c || !(c->options & NotificationCategory::customDismissAction)) return;
  respond(notification, std::string(UserNotificationResponse::dismissActionIdentifier));
}

void UserNotificationCenter::respond(const UserNotification& notification,
                                     std::string actionIdentifier) {
  std::shared_ptr<UserNotificationCenterDelegate> d = delegate();
  if (!d) return;
  // The delegate's completion is an empty function; nothing here waits for it.
  d->didReceive(*this, UserNotificationResponse{notification, std::move(actionIdentifier)}, [] {});
}

void UserNotificationCenter::setDelegate(std::weak_ptr<UserNotificationCenterDelegate> delegate) {
  delegate_ = std::move(delegate);
}

std::shared_ptr<UserNotificationCenterDelegate> UserNotificationCenter::delegate() const {
  return delegate_.lock();
}

void UserNotificationCenter::setNotificationCategories(std::set<NotificationCategory> categories) {
  categories_ = std::move(categories);
}

UserNotificationCenter::AuthorizationStatus UserNotificationCenter::authorizationStatus() const {
  // Any stored value other than the two exact strings, or none, reads as notDetermined.
  const std::optional<std::string> stored = state_->store->string(std::string(authorizationKey));
  if (stored == kAuthorized) return AuthorizationStatus::authorized;
  if (stored == kDenied) return AuthorizationStatus::denied;
  return AuthorizationStatus::notDetermined;
}

Task<bool> UserNotificationCenter::requestAuthorization(unsigned options,
                                                        StoredRefusal storedRefusal) {
  switch (authorizationStatus()) {
    case AuthorizationStatus::authorized:
      co_return true;
    case AuthorizationStatus::denied:
      if (storedRefusal == StoredRefusal::stands) co_return false;
      break;
    case AuthorizationStatus::notDetermined:
      break;
  }
  // A prompt is needed only to open a new question; a request arriving while one is open just
  // waits, even with no prompt installed.
  if (!state_->asking && !prompt_) {
    throw AuthorizationError("no way to ask the user for notification permission");
  }

  std::shared_ptr<State> state = state_;
  // Only the first request puts the question; later ones wait for the same answer.
  Prompt prompt = state->asking ? Prompt() : prompt_;
  state->asking = true;
  // Named first: temporaries inside a co_await expression are not safe with every compiler.
  std::function<void(Continuation<bool>)> ask = [state, prompt, options](Continuation<bool> c) {
    state->waiting.push_back(std::move(c));
    if (!prompt) return;
    // The guard ignores any answer after the first, so a prompt that calls back twice cannot store
    // or resume twice.
    auto answered = std::make_shared<bool>(false);
    prompt(options, [state, answered](std::optional<bool> granted) {
      if (std::exchange(*answered, true)) return;
      state->answer(granted);
    });
  };
  const bool granted = co_await withContinuation<bool>(std::move(ask));
  co_return granted;
}

}  // namespace nb
