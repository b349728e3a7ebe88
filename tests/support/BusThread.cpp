/*
 * Runs a session-bus peer on its own thread. The constructor starts the thread and blocks until
 * run() has made a private main context, loop and connection, let setUp register objects on that
 * connection and requested the name. The loop then serves calls until the destructor queues a quit
 * on that context and joins the thread. After the loop ends, run() closes and frees everything in
 * the reverse order of creation.
 */
#include "support/BusThread.hpp"

#include <gio/gio.h>

#include <utility>

namespace nb::test {

BusThread::BusThread(std::function<void(GDBusConnection*)> setUp, std::string name) {
  thread_ =
      std::thread([this, setUp = std::move(setUp), name = std::move(name)] { run(setUp, name); });
  std::unique_lock lock(mutex_);
  // Waiting on started_, not on the notify alone, means a notify sent before this wait begins is
  // not lost; context_, loop_ and connection_ are all set by the time it returns.
  ready_.wait(lock, [this] { return started_; });
}

BusThread::~BusThread() {
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  thread_.join();
}

void BusThread::run(const std::function<void(GDBusConnection*)>& setUp, const std::string& name) {
  context_ = g_main_context_new();
  g_main_context_push_thread_default(context_);
  loop_ = g_main_loop_new(context_, FALSE);
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  connection_ = g_dbus_connection_new_for_address_sync(
      address,
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  setUp(connection_);
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", name.c_str(), 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, nullptr);
  if (reply) g_variant_unref(reply);
  {
    std::lock_guard lock(mutex_);
    started_ = true;
  }
  ready_.notify_all();
  g_main_loop_run(loop_);
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
  g_main_loop_unref(loop_);
  g_main_context_pop_thread_default(context_);
  g_main_context_unref(context_);
}

}  // namespace nb::test
