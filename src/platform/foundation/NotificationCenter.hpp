#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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

  static NotificationCenter& defaultCenter();

  ObserverToken addObserver(std::string name, Handler handler);
  // After this returns, the observer is not called again, not even for posts already queued.
  void removeObserver(const ObserverToken& token);
  void post(const std::string& name, std::any object = {});

 private:
  struct Entry {
    std::string name;
    std::shared_ptr<Handler> handler;
  };
  mutable std::mutex mutex_;
  std::map<std::uint64_t, Entry> observers_;
  std::uint64_t nextId_ = 1;
};

}  // namespace nb
