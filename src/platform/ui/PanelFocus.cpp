/*
 * Keeps the keyboard and activation states apart and reads hasFocus() before and after each
 * change, so `lost` runs only on a change from focused to unfocused and never again while the
 * panel stays unfocused.
 */
#include "platform/ui/PanelFocus.hpp"

#include <utility>

namespace nb {

PanelFocus::PanelFocus(std::function<void()> lost) : lost_(std::move(lost)) {}

void PanelFocus::keyboardChanged(bool hasKeyboard) {
  const bool wasFocused = hasFocus();
  keyboard_ = hasKeyboard;
  update(wasFocused);
}

void PanelFocus::activationChanged(bool activated) {
  const bool wasFocused = hasFocus();
  activated_ = activated;
  update(wasFocused);
}

// Sets the new state without calling `lost`, since a new surface starts with no earlier focus to
// compare against.
void PanelFocus::reset(bool hasKeyboard) {
  keyboard_ = hasKeyboard;
  activated_.reset();
}

bool PanelFocus::hasFocus() const {
  return keyboard_ || activated_.value_or(false);
}

void PanelFocus::update(bool wasFocused) {
  if (wasFocused && !hasFocus() && lost_) lost_();
}

}  // namespace nb
