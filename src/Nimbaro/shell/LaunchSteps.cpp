#include "Nimbaro/shell/LaunchSteps.hpp"

#include "Nimbaro/assistant/GlobalHotkey.hpp"
#include "Nimbaro/service/AppGroupContainer.hpp"
#include "Nimbaro/service/NotificationManager.hpp"
#include "Nimbaro/shell/MenuBarPoller.hpp"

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
  steps.registerGlobalHotkey = [] { return GlobalHotkey::shared().register_(); };
  // The desktop-search indexing joins here when that subsystem exists: startSpotlightIndexing
  // stays empty until then.
  return steps;
}

}  // namespace nb
