#pragma once

#include <memory>

#include "Nimbaro/base/SettingsStore.hpp"
#include "platform/ui/View.hpp"

namespace nb {

// The General pane: theme, default dashboard section and session restore. It applies the
// stored theme to the whole application each time it is shown and whenever the theme changes.
class GeneralSettingsView final : public View {
 public:
  explicit GeneralSettingsView(SettingsStore& settings);
  ~GeneralSettingsView() override;

  Gtk::Widget& widget() override;

  // Sets the application-wide appearance: the system's choice for auto, else light or dark.
  static void applyAppearance(SettingsStore::AppearanceMode mode);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
