#include "Nimbaro/shell/LaunchSteps.hpp"

#include "Nimbaro/assistant/AskNBPanelController.hpp"
#include "Nimbaro/assistant/GlobalHotkey.hpp"
#include "Nimbaro/menubar/MenuBarPoller.hpp"
#include "Nimbaro/menubar/SpotlightIndexer.hpp"
#include "Nimbaro/service/NotificationManager.hpp"
#include "Nimbaro/shared/AppGroupContainer.hpp"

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
  steps.registerGlobalHotkey = [] {
    // The panel's controller is the one observer of the hotkey's presses: made on first use,
    // it has to exist before the first press, not only once the panel was asked for otherwise.
    (void)AskNBPanelController::shared();
    return GlobalHotkey::shared().register_();
  };
  steps.startSpotlightIndexing = [] { SpotlightIndexer::shared().start(); };
  return steps;
}

}  // namespace nb
