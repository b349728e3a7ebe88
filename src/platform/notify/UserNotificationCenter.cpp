#include "platform/notify/UserNotificationCenter.hpp"

#include <utility>

#include "platform/async/Continuation.hpp"
#include "platform/foundation/DefaultsSuite.hpp"

namespace nb {

namespace {

constexpr std::string_view kAuthorized = "authorized";
constexpr std::string_view kDenied = "denied";

}  // namespace

struct UserNotificationCenter::State {
  std::shared_ptr<DefaultsSuite> store;
  bool asking = false;
  std::vector<Continuation<bool>> waiting;

  void answer(bool granted) {
    store->set(std::string(authorizationKey), std::string(granted ? kAuthorized : kDenied));
    asking = false;
    for (const auto& c : std::exchange(waiting, {})) c.resume(granted);
  }
};

UserNotificationCenter& UserNotificationCenter::current() {
  static UserNotificationCenter center(DefaultsSuite::standard());
  return center;
}

UserNotificationCenter::UserNotificationCenter(std::shared_ptr<DefaultsSuite> store)
    : state_(std::make_shared<State>()) {
  if (!store) throw std::invalid_argument("UserNotificationCenter needs a defaults suite");
  state_->store = std::move(store);
}

UserNotificationCenter::~UserNotificationCenter() = default;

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
  const std::optional<std::string> stored = state_->store->string(std::string(authorizationKey));
  if (stored == kAuthorized) return AuthorizationStatus::authorized;
  if (stored == kDenied) return AuthorizationStatus::denied;
  return AuthorizationStatus::notDetermined;
}

Task<bool> UserNotificationCenter::requestAuthorization(unsigned options) {
  switch (authorizationStatus()) {
    case AuthorizationStatus::authorized:
      co_return true;
    case AuthorizationStatus::denied:
      co_return false;
    case AuthorizationStatus::notDetermined:
      break;
  }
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
    auto answered = std::make_shared<bool>(false);
    prompt(options, [state, answered](bool granted) {
      if (std::exchange(*answered, true)) return;
      state->answer(granted);
    });
  };
  const bool granted = co_await withContinuation<bool>(std::move(ask));
  co_return granted;
}

}  // namespace nb
