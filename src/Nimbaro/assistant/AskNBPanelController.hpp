#pragma once

#include "platform/async/Task.hpp"

namespace nb {

// The controller of the floating assistant panel, toggled from the Help menu. The panel does
// not exist until it is first shown; hiding orders it out and keeps it. This controller holds
// the panel's presence and visibility; the assistant's window and conversation build on it.
// Main thread only.
class AskNBPanelController {
 public:
  // The process's controller, made on first use and kept for the life of the process.
  static AskNBPanelController& shared();

  AskNBPanelController() = default;
  AskNBPanelController(const AskNBPanelController&) = delete;
  AskNBPanelController& operator=(const AskNBPanelController&) = delete;

  // True once the panel has been shown for the first time.
  bool hasPanel() const { return panelMade_; }
  // True while the panel exists and is shown.
  bool hasVisiblePanel() const { return panelMade_ && panelVisible_; }

  // Orders the panel out; harmless when it is hidden or was never made.
  void hide();
  // Makes the panel on first use and shows it in front. Never throws.
  Task<void> show();

 private:
  bool panelMade_ = false;
  bool panelVisible_ = false;
};

}  // namespace nb
