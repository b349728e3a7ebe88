#pragma once

#include <functional>
#include <optional>

namespace nb {

// When a floating panel has lost the focus, from the two things a display reports: whether the
// window has the keyboard (the toolkit's "active"), and, where the compositor says so (Wayland's
// activated state), whether it is still the window the user works in. The keyboard alone is
// not enough there: a compositor takes the keyboard away from the focused window, and gives it
// back at once or only later, whenever the seat's keyboards change (a typing tool's virtual
// keyboard appearing or going, a keyboard plugged in), while the window stays the activated
// one. The panel has lost the focus when it has neither; `lost` is called each time it comes
// to that. No toolkit here; the window feeds it.
class PanelFocus {
 public:
  explicit PanelFocus(std::function<void()> lost);

  // The window got or lost the keyboard.
  void keyboardChanged(bool hasKeyboard);
  // The compositor activated or deactivated the window.
  void activationChanged(bool activated);
  // A new surface of the window (every showing gets one): its keyboard as the toolkit has it,
  // its activation not yet known.
  void reset(bool hasKeyboard);

  bool hasFocus() const;

 private:
  void update(bool wasFocused);

  std::function<void()> lost_;
  bool keyboard_ = false;
  // None until the compositor reports the window's activation: where it never does (X11, a
  // compositor without activated states), the keyboard decides alone.
  std::optional<bool> activated_;
};

}  // namespace nb
