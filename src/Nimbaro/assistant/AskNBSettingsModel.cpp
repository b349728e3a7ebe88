/*
 * Turns the settings pane's switch, reset button and launcher button into calls on the hotkey and
 * on the panel controller. The constructor fills each hotkey call left empty with one on the
 * shared GlobalHotkey. The stored combination and switch state are read and written directly on
 * the settings store.
 */
#include "Nimbaro/assistant/AskNBSettingsModel.hpp"

#include <utility>

#include "Nimbaro/assistant/AskNBPanelController.hpp"
#include "Nimbaro/assistant/GlobalHotkey.hpp"
#include "Nimbaro/base/SettingsStore.hpp"

namespace nb {

AskNBSettingsModel::AskNBSettingsModel(SettingsStore& s, Hotkey hotkey,
                                       AskNBPanelController* launcher)
    : settings(s), hotkey_(std::move(hotkey)), launcher_(launcher) {
  // Each call is defaulted on its own, so a caller can replace one and keep the shared hotkey for
  // the others.
  if (!hotkey_.registerHotkey) {
    hotkey_.registerHotkey = [] { return GlobalHotkey::shared().register_(); };
  }
  if (!hotkey_.unregisterHotkey) {
    hotkey_.unregisterHotkey = [] { GlobalHotkey::shared().unregister(); };
  }
  if (!hotkey_.unavailable) {
    hotkey_.unavailable = []() -> Published<bool>& { return GlobalHotkey::shared().unavailable; };
  }
}

bool AskNBSettingsModel::isDefaultHotkey() const {
  return settings.globalHotkeyKeyCode.get() == defaultKeyCode &&
         settings.globalHotkeyModifiers.get() == defaultModifiers;
}

void AskNBSettingsModel::applyHotkeyEnabled(bool enabled) {
  // The result of registering is ignored here.
  if (enabled) {
    (void)hotkey_.registerHotkey();
  } else {
    hotkey_.unregisterHotkey();
  }
}

void AskNBSettingsModel::resetHotkey() {
  settings.globalHotkeyKeyCode = defaultKeyCode;
  settings.globalHotkeyModifiers = defaultModifiers;
  // With the hotkey switched off, only the stored combination changes.
  if (settings.globalHotkeyEnabled.get()) (void)hotkey_.registerHotkey();
}

void AskNBSettingsModel::toggleLauncher() {
  (launcher_ ? *launcher_ : AskNBPanelController::shared()).toggle();
}

}  // namespace nb
