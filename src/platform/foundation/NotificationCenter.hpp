#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace nb {

struct Notification {
  std::string name;
  std::any object;  // whatever the poster sends (often a std::string)
};

// In-process notifications by name. Observers are always called on the main executor (posted,
// never inline inside post()). post() may be called from any thread.
class NotificationCenter {
 public:
  using Handler = std::function<void(const Notification&)>;

  // Removes its observer when removeObserver() is called with it; destroying the token does not.
  class ObserverToken {
   public:
    ObserverToken() = default;
    bool valid() const { return id_ != 0; }
    bool operator==(const ObserverToken&) const = default;

   private:
    friend class NotificationCenter;
    explicit ObserverToken(std::uint64_t id) : id_(id) {}
    std::uint64_t id_ = 0;
  };

  NotificationCenter();
  ~NotificationCenter();
  NotificationCenter(const NotificationCenter&) = delete;
  NotificationCenter& operator=(const NotificationCenter&) = delete;

  static NotificationCenter& defaultCenter();

  ObserverToken addObserver(std::string name, Handler handler);
  // After this returns, the observer is not called again, not even for posts already queued.
  // Unknown, invalid or already removed tokens are ignored.
  void removeObserver(const ObserverToken& token);
  // Queues one delivery on the main executor for the observers registered under `name` now;
  // observers added later do not get this notification. With no observer, nothing is queued.
  void post(const std::string& name, std::any object = {});

 private:
  // Shared with queued deliveries, so a delivery that runs after the centre is gone finds its
  // observers removed instead of touching freed memory.
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace nb
