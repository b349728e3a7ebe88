#pragma once

#include <memory>

#include "Nimbaro/assistant/AskNBSettingsModel.hpp"
#include "platform/ui/View.hpp"

namespace nb {

class SettingsStore;

// The Ask NB pane of the settings window: the hotkey switch with its shortcut row and reset
// button, the launcher button and two notes. It keeps no state; it follows the settings store.
class AskNBSettingsView final : public View {
 public:
  explicit AskNBSettingsView(SettingsStore& settings, AskNBSettingsModel::Hotkey hotkey = {},
                             AskNBPanelController* launcher = nullptr);
  ~AskNBSettingsView() override;

  Gtk::Widget& widget() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
