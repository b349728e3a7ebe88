#pragma once

#include <glib-object.h>

#include <utility>

namespace nb {

// Owns one reference of a GObject (any type whose instances are GObjects).
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns (a "transfer full" result). A floating reference is
  // sunk, so widgets and other initially-unowned objects are owned too.
  static GObjectPtr adopt(T* object) {
    GObjectPtr p;
    p.object_ = object;
    if (object && g_object_is_floating(object)) g_object_ref_sink(object);
    return p;
  }
  // Adds a reference of our own to an object someone else owns ("transfer none").
  static GObjectPtr retain(T* object) {
    GObjectPtr p;
    p.object_ = object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr;
    return p;
  }

  GObjectPtr(const GObjectPtr& o) : object_(o.object_) {
    if (object_) g_object_ref(object_);
  }
  GObjectPtr(GObjectPtr&& o) noexcept : object_(std::exchange(o.object_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr o) noexcept {
    std::swap(object_, o.object_);
    return *this;
  }
  ~GObjectPtr() { reset(); }

  void reset() {
    if (auto* o = std::exchange(object_, nullptr)) g_object_unref(o);
  }
  T* get() const { return object_; }
  // Hands the reference to the caller ("transfer full" into a C API).
  T* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

// A signal handler connection, disconnected when destroyed. It keeps the object alive so the
// disconnection is always valid.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id)
      : instance_(instance ? g_object_ref(instance) : nullptr), id_(id) {}
  SignalConnection(SignalConnection&& o) noexcept
      : instance_(std::exchange(o.instance_, nullptr)), id_(std::exchange(o.id_, 0)) {}
  SignalConnection& operator=(SignalConnection&& o) noexcept {
    if (this != &o) {
      disconnect();
      instance_ = std::exchange(o.instance_, nullptr);
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() { disconnect(); }

  void disconnect() {
    if (instance_) {
      if (id_ && g_signal_handler_is_connected(instance_, id_)) {
        g_signal_handler_disconnect(instance_, id_);
      }
      g_object_unref(instance_);
    }
    instance_ = nullptr;
    id_ = 0;
  }

 private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

}  // namespace nb
