#pragma once

// What each tab-bar style lays out: the bars that show with their top insets, and whether the
// divider shows. The content view's model and the view on the screen are both held to it.
// Header only: the support library sits below the application layer, and only programs that
// link the application include this.
#include <array>
#include <optional>

#include "Nimbaro/base/SettingsStore.hpp"

namespace nb::test {

struct TabBarStyleLayout {
  SettingsStore::TabBarStyle style;
  std::optional<double> topBar;   // the top bar's inset; none: no top bar
  std::optional<double> sidebar;  // the sidebar's inset; none: no sidebar
  bool divider;
};

inline const std::array<TabBarStyleLayout, 3>& tabBarStyleLayouts() {
  using Style = SettingsStore::TabBarStyle;
  static const std::array<TabBarStyleLayout, 3> layouts{{
      {Style::sidebar, std::nullopt, 38, true},
      {Style::topBar, 30, std::nullopt, false},
      {Style::both, 30, 8, true},
  }};
  return layouts;
}

}  // namespace nb::test
