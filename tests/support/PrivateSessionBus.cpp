/*
 * Reuses the address in NB_PRIVATE_SESSION_BUS when it is set; otherwise starts a GTestDBus, and
 * only then does the destructor take a bus down.
 */
#include "support/PrivateSessionBus.hpp"

#include <gio/gio.h>

#include <cstdlib>

namespace nb::test {

PrivateSessionBus::PrivateSessionBus() {
  if (const char* existing = std::getenv("NB_PRIVATE_SESSION_BUS")) {
    address_ = existing;
    return;
  }
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  address_ = g_test_dbus_get_bus_address(bus);
  bus_ = bus;
}

PrivateSessionBus::~PrivateSessionBus() {
  if (auto* bus = static_cast<GTestDBus*>(bus_)) {
    g_test_dbus_down(bus);
    g_object_unref(bus);
  }
}

}  // namespace nb::test
