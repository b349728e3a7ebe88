/*
 * Wraps GIO's default network monitor in one object made on first use. The constructor subscribes
 * to its "network-changed" signal, the static callback forwards each report to `changed`, and the
 * destructor unsubscribes.
 */
#include "platform/net/NetworkAvailability.hpp"

#include <gio/gio.h>

namespace nb {

NetworkAvailability& NetworkAvailability::shared() {
  static NetworkAvailability availability;
  return availability;
}

NetworkAvailability::NetworkAvailability()
    : handler_(g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                G_CALLBACK(&NetworkAvailability::onNetworkChanged), this)) {}

NetworkAvailability::~NetworkAvailability() {
  // The monitor is GIO's own and outlives this object.
  g_signal_handler_disconnect(g_network_monitor_get_default(), handler_);
}

bool NetworkAvailability::isAvailable() const {
  return g_network_monitor_get_network_available(g_network_monitor_get_default()) != FALSE;
}

// GIO hands back the object registered at connect time as `data`; `available` is a gboolean.
void NetworkAvailability::onNetworkChanged(void* /*monitor*/, int available, void* data) {
  static_cast<NetworkAvailability*>(data)->changed.emit(available != FALSE);
}

}  // namespace nb
