#include "Nimbaro/shell/LaunchSteps.hpp"

#include "Nimbaro/service/AppGroupContainer.hpp"
#include "Nimbaro/menubar/MenuBarPoller.hpp"
#include "Nimbaro/menubar/SpotlightIndexer.hpp"
#include "Nimbaro/shell/NotificationManager.hpp"

namespace nb {

LaunchSteps LaunchSteps::shared() {
  LaunchSteps steps;
  steps.markSynced = [] { AppGroupContainer::markSynced(); };
  steps.installNotificationDelegate = [] {
    NotificationManager::shared().center.setDelegate(NotificationManager::sharedPointer());
  };
  steps.installNotificationCategories = [] {
    NotificationManager::shared().center.setNotificationCategories(
        NotificationManager::makeCategories());
  };
  steps.requestNotificationAuthorization = [] {
    return NotificationManager::shared().requestAuthorization();
  };
  steps.startMenuBarPoller = [] { MenuBarPoller::shared().start(); };
  steps.startSpotlightIndexing = [] { SpotlightIndexer::shared().start(); };
  // The assistant's hotkey joins here when that subsystem exists: registerGlobalHotkey stays
  // empty until then.
  return steps;
}

}  // namespace nb
