/*
 * Keeps a running flag that follows the menu-bar setting: each distinct value is posted to the
 * main executor, where it starts or stops the poller, and a weak token drops jobs that arrive
 * after the poller is gone.
 */
#include "Nimbaro/shell/MenuBarPoller.hpp"

#include "Nimbaro/shell/Log.hpp"
#include "Nimbaro/shell/SettingsStore.hpp"
#include "platform/async/Executor.hpp"

namespace nb {

MenuBarPoller& MenuBarPoller::shared() {
  static MenuBarPoller poller(SettingsStore::shared());
  return poller;
}

MenuBarPoller::MenuBarPoller(SettingsStore& settings) : settings_(settings) {
  std::weak_ptr<bool> alive = alive_;
  enabledSubscription_ =
      settings_.menuBarEnabled.subscribeRemovingDuplicates([this, alive](const bool& enabled) {
        mainExecutor().post([this, alive, enabled] {
          if (alive.expired()) return;
          if (enabled) {
            start();
          } else {
            stop();
          }
        });
      });
}

MenuBarPoller::~MenuBarPoller() = default;

void MenuBarPoller::start() {
  // The switch is read again here, so a direct call while it is off does nothing.
  if (isRunning.get() || !settings_.menuBarEnabled.get()) return;
  isRunning = true;
  Log::menuBar().info("poller starting");
}

void MenuBarPoller::stop() {
  if (!isRunning.get()) return;
  isRunning = false;
}

}  // namespace nb
