/*
 * Gives the New Tab control its static texts and action. The tooltip joins the title with the
 * shortcut's display text. The action opens the workspace store's default address in a new tab and
 * discards the result.
 */
#include "Nimbaro/web/NewTabControl.hpp"

#include "Nimbaro/base/CommandShortcuts.hpp"

#include "Nimbaro/web/WorkspaceController.hpp"
#include "Nimbaro/web/WorkspaceStore.hpp"

namespace nb {

std::string NewTabControl::shortcutText() {
  return CommandShortcuts::newTab().displayText();
}

std::string NewTabControl::title() {
  return "New Tab";
}

std::string NewTabControl::tooltip() {
  return title() + " (" + shortcutText() + ")";
}

void NewTabControl::newTabAction(WorkspaceController& controller) {
  (void)controller.openNewTab(WorkspaceStore::defaultURL());
}

}  // namespace nb
