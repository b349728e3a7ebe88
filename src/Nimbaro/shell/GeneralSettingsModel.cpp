/*
 * Turns the settings' appearance modes and dashboard sections into labelled rows for the General
 * pane, and maps a mode onto a toolkit appearance, without touching any widget.
 */
#include "Nimbaro/shell/GeneralSettingsModel.hpp"

namespace nb {

std::vector<GeneralSettingsModel::ThemeSegment> GeneralSettingsModel::themeSegments() {
  std::vector<ThemeSegment> out;
  // Each listed mode pushes one segment with its fixed label; a mode with no case here would add
  // no segment.
  for (SettingsStore::AppearanceMode mode : SettingsStore::AppearanceMode::allCases()) {
    switch (mode) {
      case SettingsStore::AppearanceMode::auto_:
        out.push_back({mode, "Auto (System)"});
        break;
      case SettingsStore::AppearanceMode::light:
        out.push_back({mode, "Light"});
        break;
      case SettingsStore::AppearanceMode::dark:
        out.push_back({mode, "Dark"});
        break;
    }
  }
  return out;
}

std::vector<GeneralSettingsModel::DefaultTabRow> GeneralSettingsModel::defaultTabRows() {
  std::vector<DefaultTabRow> out;
  for (SettingsStore::DefaultTab tab : SettingsStore::DefaultTab::allCases()) {
    out.push_back({tab, tab.title()});
  }
  return out;
}

Theme::Appearance GeneralSettingsModel::appearanceFor(SettingsStore::AppearanceMode mode) {
  switch (mode) {
    case SettingsStore::AppearanceMode::light:
      return Theme::Appearance::light;
    case SettingsStore::AppearanceMode::dark:
      return Theme::Appearance::dark;
    case SettingsStore::AppearanceMode::auto_:
      break;
  }
  // Auto reaches this line through the break, and so does any mode the switch does not list: both
  // follow the system.
  return Theme::Appearance::followSystem;
}

}  // namespace nb
