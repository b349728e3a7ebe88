#include "Nimbaro/web/NewTabControl.hpp"

#include "Nimbaro/web/WorkspaceController.hpp"
#include "Nimbaro/web/WorkspaceStore.hpp"

namespace nb {

void NewTabControl::newTabAction(WorkspaceController& controller) {
  (void)controller.openNewTab(WorkspaceStore::defaultURL());
}

}  // namespace nb
