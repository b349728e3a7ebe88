#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Nimbaro/base/SettingsStore.hpp"
#include "platform/ui/Theme.hpp"

namespace nb {

// What the General pane shows, without the toolkit: the theme segments, the default-tab rows
// and the startup texts, and how a theme maps onto the application's appearance.
class GeneralSettingsModel {
 public:
  struct ThemeSegment {
    SettingsStore::AppearanceMode mode;
    std::string_view label;
  };
  struct DefaultTabRow {
    SettingsStore::DefaultTab tab;
    std::string_view title;
  };

  static constexpr const char* appearanceHeader = "Appearance";
  static constexpr const char* themeTitle = "Theme";
  static constexpr const char* startupHeader = "Startup";
  static constexpr const char* defaultTabTitle = "Default tab";
  static constexpr const char* restoreTitle = "Restore previously open ticker windows";
  static constexpr const char* restoreCaption =
      "Nimbaro opens one dashboard window on launch; with workspaces on, it reopens the tabs of "
      "your saved workspaces.";

  // One segment per mode, in declaration order.
  static std::vector<ThemeSegment> themeSegments();
  // One row per dashboard section, in declaration order.
  static std::vector<DefaultTabRow> defaultTabRows();
  // The application-wide appearance a theme asks for: auto clears the application's own
  // choice, so the desktop's preference decides.
  static Theme::Appearance appearanceFor(SettingsStore::AppearanceMode mode);
};

}  // namespace nb
