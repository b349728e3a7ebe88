#pragma once

#include <memory>

#include "platform/ui/View.hpp"

namespace nb {

// The settings window's content: a tab view whose panes are added as they are built.
class SettingsView final : public View {
 public:
  SettingsView();
  ~SettingsView() override;

  Gtk::Widget& widget() override;
  // Number of panes shown.
  int paneCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
