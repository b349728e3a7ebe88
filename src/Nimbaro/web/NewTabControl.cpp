#include "Nimbaro/web/NewTabControl.hpp"

#include "Nimbaro/shell/NBKeyboardCommands.hpp"

#include "Nimbaro/web/WorkspaceController.hpp"
#include "Nimbaro/web/WorkspaceStore.hpp"

namespace nb {

std::string NewTabControl::shortcutText() {
  return NBKeyboardCommands::newTabShortcut().displayText();
}

std::string NewTabControl::tooltip() {
  return "New Tab (" + shortcutText() + ")";
}

void NewTabControl::newTabAction(WorkspaceController& controller) {
  (void)controller.openNewTab(WorkspaceStore::defaultURL());
}

}  // namespace nb
