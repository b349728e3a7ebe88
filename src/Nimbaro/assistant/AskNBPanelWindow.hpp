#pragma once

#include <memory>

#include "Nimbaro/assistant/AskNBPanel.hpp"
#include "Nimbaro/assistant/AskNBPanelController.hpp"
#include "Nimbaro/assistant/AskNBView.hpp"

namespace Gtk {
class Window;
}

namespace nb {

// The assistant's floating window: undecorated, with a clear background (the view paints its
// own card), 720 wide, its height following the content, kept above other windows and on
// every desktop, placed near the top of the screen under the pointer on X11 (centred near the
// top by the compositor elsewhere). Hides itself through the controller on Esc at once and,
// on a later turn, when it stops being the active window.
class AskNBPanelWindow final : public AskNBPanel {
 public:
  // How far below the top of the usable screen area the panel's top edge stands.
  static constexpr int topInset = 80;

  // `openURL` and `dictation` as for AskNBView.
  AskNBPanelWindow(const AskNBPanelController::PanelRequest& request,
                   AskNBView::URLOpener openURL = {},
                   std::unique_ptr<SpeechDictation> dictation = nullptr);
  ~AskNBPanelWindow() override;

  // The controller's maker for this window.
  static AskNBPanelController::PanelMaker maker();

  bool isVisible() const override;
  void present() override;
  void orderOut() override;

  Gtk::Window& window();
  AskNBView& view();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
