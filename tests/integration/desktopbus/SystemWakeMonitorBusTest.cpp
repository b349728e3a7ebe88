// The resume news on the system bus, with a private bus standing in for it: only logind's own
// PrepareForSleep(false) counts.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <vector>

#include "BusTestSupport.hpp"
#include "platform/power/SystemWakeMonitor.hpp"

namespace nb {
namespace {

using test::BusPeer;
using test::pumpUntil;
using Reason = SystemWakeMonitor::Reason;

class SystemWakeMonitorBusTest : public test::PrivateBusTest {
 protected:
  void SetUp() override {
    // Before anything of the process asks for the system bus.
    char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(address, nullptr);
    g_setenv("DBUS_SYSTEM_BUS_ADDRESS", address, TRUE);
    g_free(address);
  }

  static void emit(BusPeer& peer, GVariant* parameters) {
    GError* error = nullptr;
    g_dbus_connection_emit_signal(peer.connection(), nullptr, "/org/freedesktop/login1",
                                  "org.freedesktop.login1.Manager", "PrepareForSleep", parameters,
                                  &error);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    g_dbus_connection_flush_sync(peer.connection(), nullptr, nullptr);
  }

  static void pumpFor(std::chrono::milliseconds d) {
    (void)pumpUntil([] { return false; }, d);
  }
};

TEST_F(SystemWakeMonitorBusTest, OnlyLogindsResumeWakesTheObservers) {
  BusPeer logind;
  BusPeer other;
  std::string error;
  GVariant* owned =
      logind.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "RequestName", g_variant_new("(su)", "org.freedesktop.login1", 0u), &error);
  ASSERT_NE(owned, nullptr) << error;
  g_variant_unref(owned);

  SystemWakeMonitor monitor;
  std::vector<Reason> seen;
  Subscription watching = monitor.observe([&](Reason r) { seen.push_back(r); });
  // The monitor subscribes once its bus connection is up: resume until it hears one.
  ASSERT_TRUE(pumpUntil([&] {
    if (seen.empty()) emit(logind, g_variant_new("(b)", FALSE));
    pumpFor(std::chrono::milliseconds(20));
    return !seen.empty();
  }));
  EXPECT_EQ(seen.front(), Reason::resumed);
  pumpFor(std::chrono::milliseconds(100));
  seen.clear();

  // Another peer cannot say the machine woke; going to sleep and a malformed signal say
  // nothing; then logind's resume is heard once.
  emit(other, g_variant_new("(b)", FALSE));
  emit(logind, g_variant_new("(b)", TRUE));
  emit(logind, g_variant_new("(s)", "false"));
  emit(logind, g_variant_new("(b)", FALSE));
  ASSERT_TRUE(pumpUntil([&] { return !seen.empty(); }));
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(seen, (std::vector<Reason>{Reason::resumed}));

  // Without observers nothing is watched.
  watching.cancel();
  seen.clear();
  emit(logind, g_variant_new("(b)", FALSE));
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace nb
