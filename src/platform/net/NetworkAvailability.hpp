#pragma once

#include "platform/foundation/Published.hpp"

namespace nb {

// Whether the machine has a network, as the desktop's network monitor says (GIO's
// GNetworkMonitor: NetworkManager's portal or the kernel's routes), and every change of it.
// A page that failed for want of a network loads again when `changed` says it is back. Made
// on first use; main thread only (the monitor reports on the main context).
class NetworkAvailability {
 public:
  static NetworkAvailability& shared();
  NetworkAvailability(const NetworkAvailability&) = delete;
  NetworkAvailability& operator=(const NetworkAvailability&) = delete;

  bool isAvailable() const;
  // Every change the monitor reports (a route, a connection, a VPN), with whether a network
  // is available after it.
  Signal<bool> changed;

 private:
  NetworkAvailability();
  ~NetworkAvailability();
  static void onNetworkChanged(void* monitor, int available, void* data);

  unsigned long handler_ = 0;
};

}  // namespace nb
