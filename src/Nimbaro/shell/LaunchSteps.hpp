#pragma once

#include <functional>

#include "platform/async/Task.hpp"

namespace nb {

// The native subsystems that the application delegate starts once launching has finished, as
// one call each in the order it makes them. shared() binds them to the process's subsystems;
// tests give recorders. A step left empty is skipped: that subsystem is not part of the
// application yet.
struct LaunchSteps {
  // The last-sync stamp of the shared container (AppGroupContainer::markSynced()).
  std::function<void()> markSynced;
  // NotificationManager::shared() becomes its notification centre's delegate.
  std::function<void()> installNotificationDelegate;
  // The centre gets NotificationManager::makeCategories().
  std::function<void()> installNotificationCategories;
  // NotificationManager::requestAuthorization(); the answer is not used.
  std::function<Task<bool>()> requestNotificationAuthorization;
  // MenuBarPoller::shared().start().
  std::function<void()> startMenuBarPoller;
  // GlobalHotkey::shared().register(), with AskNBPanelController::shared(), which observes its
  // presses, made first; the result is not used.
  std::function<bool()> registerGlobalHotkey;
  // SpotlightIndexer::shared().start().
  std::function<void()> startSpotlightIndexing;

  static LaunchSteps shared();
};

}  // namespace nb
