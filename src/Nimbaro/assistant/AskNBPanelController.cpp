#include "Nimbaro/assistant/AskNBPanelController.hpp"

namespace nb {

AskNBPanelController& AskNBPanelController::shared() {
  static AskNBPanelController controller;
  return controller;
}

void AskNBPanelController::hide() {
  panelVisible_ = false;
}

Task<void> AskNBPanelController::show() {
  panelMade_ = true;
  panelVisible_ = true;
  co_return;
}

}  // namespace nb
