#pragma once

#include <memory>

#include "platform/foundation/Published.hpp"

namespace nb {

class SettingsStore;

// The menu-bar glance's poller. It follows the menu-bar switch of the settings from the moment
// it is made: switched on, it starts; switched off, it stops. Main thread only.
//
// Its refresh loops (portfolio, signals, watchlist) come with the glance itself; until then
// starting marks the poller running and logs it, and stopping marks it stopped.
class MenuBarPoller : public ObservableObject {
 public:
  // The process's poller on SettingsStore::shared(); made on first use and kept.
  static MenuBarPoller& shared();

  // Subscribes to `settings.menuBarEnabled` (repeated equal values skipped); each value starts
  // or stops the poller from a job on the main executor.
  explicit MenuBarPoller(SettingsStore& settings);
  ~MenuBarPoller();
  MenuBarPoller(const MenuBarPoller&) = delete;
  MenuBarPoller& operator=(const MenuBarPoller&) = delete;

  Published<bool> isRunning{false, this};

  // Does nothing while running or while the menu-bar switch is off; otherwise marks the poller
  // running and logs "poller starting" in the "menuBar" category.
  void start();
  // Marks the poller stopped; harmless when it is not running.
  void stop();

 private:
  SettingsStore& settings_;
  Subscription enabledSubscription_;
  // Lets queued start/stop jobs notice that the poller is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nb
