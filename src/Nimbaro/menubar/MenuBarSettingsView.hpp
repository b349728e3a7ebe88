#pragma once

#include <memory>

#include "Nimbaro/base/SettingsStore.hpp"
#include "platform/ui/View.hpp"

namespace nb {

// The Tray pane: the item's switch, the popover's sections and the refresh interval. It
// only edits the settings store and follows it, whoever writes it.
class MenuBarSettingsView final : public View {
 public:
  explicit MenuBarSettingsView(SettingsStore& settings);
  ~MenuBarSettingsView() override;

  Gtk::Widget& widget() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
