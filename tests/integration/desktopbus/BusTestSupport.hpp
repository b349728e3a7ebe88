#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "support/PrivateSessionBus.hpp"

namespace nb::test {

// Runs the default main context until `done` holds or `timeout` of real time passes.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// A test suite on a session bus of its own, which lives from the suite's first test to its
// last.
class PrivateBusTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { bus_ = std::make_unique<PrivateSessionBus>(); }
  static void TearDownTestSuite() { bus_.reset(); }

 private:
  static inline std::unique_ptr<PrivateSessionBus> bus_;
};

// A second peer on the session bus, as the desktop's shell or runner would be.
class BusPeer {
 public:
  BusPeer() {
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
  }
  ~BusPeer() { g_clear_object(&connection_); }
  BusPeer(const BusPeer&) = delete;
  BusPeer& operator=(const BusPeer&) = delete;

  // Calls and runs the main context until the answer is there; null on failure (the error's
  // message in `error`).
  GVariant* call(const std::string& service, const std::string& path, const char* interface,
                 const char* method, GVariant* parameters, std::string* error = nullptr) {
    struct Wait {
      bool done = false;
      GVariant* reply = nullptr;
      std::string message;
    } wait;
    g_dbus_connection_call(
        connection_, service.c_str(), path.c_str(), interface, method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* w = static_cast<Wait*>(data);
          GError* e = nullptr;
          w->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &e);
          if (e) w->message = e->message;
          g_clear_error(&e);
          w->done = true;
        },
        &wait);
    while (!wait.done) g_main_context_iteration(nullptr, TRUE);
    if (error) *error = wait.message;
    return wait.reply;
  }

  GDBusConnection* connection() const { return connection_; }

 private:
  GDBusConnection* connection_ = nullptr;
};

}  // namespace nb::test
