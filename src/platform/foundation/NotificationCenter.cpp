/*
 * Keeps observers in a State shared by shared_ptr and guarded by one mutex, keyed by increasing
 * id. post() copies the matching handlers under the mutex, then queues one closure on the main
 * executor that calls each in turn only if it is still registered. Handlers run without the mutex
 * held, so they may add or remove observers, and a weak pointer lets a centre destroyed first end
 * the delivery.
 */
#include "platform/foundation/NotificationCenter.hpp"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/async/Executor.hpp"

namespace nb {

struct NotificationCenter::State {
  struct Entry {
    std::string name;
    std::shared_ptr<Handler> handler;
  };

  std::mutex mutex;
  std::map<std::uint64_t, Entry> observers;  // ordered by id: registration order
  // Starts at 1 so that no token is given id 0, which ObserverToken treats as invalid.
  std::uint64_t nextId = 1;

  bool isRegistered(std::uint64_t id) {
    std::lock_guard lock(mutex);
    return observers.count(id) != 0;
  }
};

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}

NotificationCenter::~NotificationCenter() {
  // Cleared under the mutex so that a delivery already holding the State finds each later observer
  // unregistered.
  std::lock_guard lock(state_->mutex);
  state_->observers.clear();
}

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

NotificationCenter::ObserverToken NotificationCenter::addObserver(std::string name,
                                                                  Handler handler) {
  std::lock_guard lock(state_->mutex);
  const std::uint64_t id = state_->nextId++;
  state_->observers.emplace(
      id, State::Entry{std::move(name), std::make_shared<Handler>(std::move(handler))});
  return ObserverToken(id);
}

void NotificationCenter::removeObserver(const ObserverToken& token) {
  if (!token.valid()) return;
  std::lock_guard lock(state_->mutex);
  state_->observers.erase(token.id_);
}

void NotificationCenter::post(const std::string& name, std::any object) {
  std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> targets;
  {
    std::lock_guard lock(state_->mutex);
    for (const auto& [id, entry] : state_->observers) {
      if (entry.name == name && entry.handler && *entry.handler) {
        targets.emplace_back(id, entry.handler);
      }
    }
  }
  if (targets.empty()) return;

  auto note = std::make_shared<const Notification>(Notification{name, std::move(object)});
  std::weak_ptr<State> weak = state_;
  mainExecutor().post([weak, note, targets = std::move(targets)] {
    for (const auto& [id, handler] : targets) {
      // Checked per observer at delivery time: an earlier observer may have removed a later
      // one, and removeObserver() promises no call after it returns.
      auto state = weak.lock();
      if (!state || !state->isRegistered(id)) continue;
      (*handler)(*note);
    }
  });
}

}  // namespace nb
