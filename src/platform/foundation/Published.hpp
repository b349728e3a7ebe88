#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace nb {

// Ends a subscription when destroyed or cancelled. Movable, not copyable.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      cancel();
      cancel_ = std::exchange(o.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }
  void cancel() {
    if (auto c = std::exchange(cancel_, nullptr)) c();
  }

 private:
  std::function<void()> cancel_;
};

// A list of callbacks, called synchronously in subscription order on the emitting thread.
template <class... Args>
class Signal {
 public:
  using Handler = std::function<void(const Args&...)>;

  Signal() = default;
  // Subscriptions belong to one signal: a copy would share them, so there is none.
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  // A handler still being called when the signal goes away calls no one after it.
  ~Signal() { handlers_->clear(); }

  [[nodiscard]] Subscription connect(Handler h) {
    auto id = nextId_++;
    handlers_->emplace(id, std::make_shared<Handler>(std::move(h)));
    std::weak_ptr<Map> weak = handlers_;
    return Subscription([weak, id] {
      if (auto m = weak.lock()) m->erase(id);
    });
  }
  void emit(const Args&... args) const {
    // Copy first: a handler may subscribe or unsubscribe while we call. Hold the map too: a
    // handler may destroy the object that owns this signal.
    auto handlers = handlers_;
    auto snapshot = *handlers;
    for (auto& [id, h] : snapshot) {
      if (handlers->count(id)) (*h)(args...);
    }
  }
  std::size_t size() const { return handlers_->size(); }

 private:
  using Map = std::map<std::uint64_t, std::shared_ptr<Handler>>;
  std::shared_ptr<Map> handlers_ = std::make_shared<Map>();
  std::uint64_t nextId_ = 1;
};

// A model that views watch: objectWillChange fires before any of its published values change.
class ObservableObject {
 public:
  Signal<> objectWillChange;
};

// A published value: subscribers get the current value at once, then every assigned value,
// equal values included (subscribeRemovingDuplicates skips values equal to the last one seen).
template <class T>
class Published {
 public:
  explicit Published(T initial = T{}, ObservableObject* owner = nullptr)
      : value_(std::move(initial)), owner_(owner) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& get() const { return value_; }
  operator const T&() const { return value_; }

  void set(T v) {
    if (owner_) owner_->objectWillChange.emit();
    value_ = std::move(v);
    T copy = value_;
    changes_.emit(copy);
  }
  Published& operator=(T v) {
    set(std::move(v));
    return *this;
  }
  // Changes the value in place (`change(T&)`), for a value that grows piece by piece: the
  // cost is the change's, not a copy of the whole value. Subscribers get the stored value
  // itself, which a subscriber that assigns during the emission changes for the ones after it.
  template <class F>
  void modify(F&& change) {
    if (owner_) owner_->objectWillChange.emit();
    change(value_);
    changes_.emit(value_);
  }

  [[nodiscard]] Subscription subscribe(std::function<void(const T&)> h) {
    h(value_);
    return changes_.connect(std::move(h));
  }
  [[nodiscard]] Subscription subscribeRemovingDuplicates(std::function<void(const T&)> h) {
    auto last = std::make_shared<T>(value_);
    h(value_);
    return changes_.connect([last, h = std::move(h)](const T& v) {
      if (v == *last) return;
      *last = v;
      h(v);
    });
  }
  // Only later assignments, without the current value.
  [[nodiscard]] Subscription onChange(std::function<void(const T&)> h) {
    return changes_.connect(std::move(h));
  }

 private:
  T value_;
  ObservableObject* owner_;
  Signal<T> changes_;
};

}  // namespace nb
