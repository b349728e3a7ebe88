#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/foundation/Published.hpp"

namespace nb {

class SettingsStore;
class AskNBPanelController;

// What the Ask NB settings pane decides and says: its texts, the reset button's state and the
// actions of its switch, reset button and launcher button. The hotkey calls default to
// GlobalHotkey::shared(), the launcher to AskNBPanelController::shared().
class AskNBSettingsModel {
 public:
  struct Hotkey {
    std::function<bool()> registerHotkey;
    std::function<void()> unregisterHotkey;
    // Whether the desktop gives no system-wide key (GlobalHotkey::unavailable when empty).
    std::function<Published<bool>&()> unavailable;
  };

  static constexpr std::int64_t defaultKeyCode = 49;     // Space
  static constexpr std::int64_t defaultModifiers = 768;  // Command (Ctrl here) + Shift

  static constexpr std::string_view hotkeySection = "Global Hotkey";
  static constexpr std::string_view toggleTitle = "Enable Shift+Ctrl+Space launcher";
  static constexpr std::string_view resetTitle = "Reset Default";
  static constexpr std::string_view hotkeyCaption =
      "Press the hotkey from anywhere \u2014 even with Nimbaro in the background \u2014 to bring "
      "up the Ask NB launcher. Type a question about any ticker and stream a live answer with "
      "citations and follow-up suggestions.";
  // In the caption's place where the desktop gives no system-wide key: what the user can do.
  static constexpr std::string_view hotkeyUnavailableNote =
      "This desktop gives Nimbaro no global hotkey: bind a key to the command "
      "“nimbaro --toggle-ask-nb” in your desktop’s keyboard settings to get one.";
  static constexpr std::string_view trySection = "Try It";
  static constexpr std::string_view launcherTitle = "Open Ask NB launcher now";
  static constexpr std::string_view notesSection = "Notes";
  static constexpr std::string_view layoutNote =
      "\u2022 On some keyboard layouts, Shift+Ctrl+Space conflicts with the input method\u2019s "
      "switching shortcut. Change that shortcut in your desktop\u2019s Keyboard settings "
      "\u2192 Input Sources if needed.";
  static constexpr std::string_view budgetNote =
      "\u2022 Each Ask NB session counts against your monthly AI token budget \u2014 same as the "
      "in-app Research chat.";

  explicit AskNBSettingsModel(SettingsStore& settings, Hotkey hotkey = {},
                              AskNBPanelController* launcher = nullptr);

  // True when the stored combination is the default one.
  bool isDefaultHotkey() const;
  // Runs on every change of the switch's setting: registers or takes off the hotkey.
  void applyHotkeyEnabled(bool enabled);
  // Stores the default combination and registers it again when the hotkey is on.
  void resetHotkey();
  // The panel's toggle rule.
  void toggleLauncher();

  SettingsStore& settings;
  // The desktop gives no system-wide key.
  Published<bool>& hotkeyUnavailable() const { return hotkey_.unavailable(); }

 private:
  Hotkey hotkey_;
  AskNBPanelController* launcher_;
};

}  // namespace nb
