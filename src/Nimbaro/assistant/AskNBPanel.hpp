#pragma once

namespace nb {

// The floating window of the assistant as its controller sees it. The window itself
// (AskNBPanelWindow) is a view; it hides itself through the controller on Esc and when it
// stops being the active window. Main thread only.
class AskNBPanel {
 public:
  virtual ~AskNBPanel() = default;

  // True while the window is shown.
  virtual bool isVisible() const = 0;
  // Places the window near the top of the screen under the pointer, shows it in front of
  // other windows and gives it the keyboard, without raising the application's other windows.
  virtual void present() = 0;
  // Hides the window; it stays in memory and is shown again by present().
  virtual void orderOut() = 0;
};

}  // namespace nb
