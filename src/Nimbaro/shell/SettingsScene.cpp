/*
 * Keeps the settings window's fixed pane table and filters it by availability. The window's
 * content view is made on demand from the updater this scene refers to.
 */
#include "Nimbaro/shell/SettingsScene.hpp"

#include "Nimbaro/shell/SettingsSceneView.hpp"

namespace nb {

const std::vector<SettingsScene::Pane>& SettingsScene::panes() {
  static const std::vector<Pane> list{
      {PaneKind::general, "General", "gear", true},
      {PaneKind::menuBar, "Tray", "menubar.rectangle", true},
      {PaneKind::notifications, "Notifications", "bell.badge", true},
      {PaneKind::askNB, "Ask NB", "sparkles", true},
      {PaneKind::updates, "Updates", "arrow.triangle.2.circlepath", true},
      {PaneKind::account, "Account", "person.crop.circle", true},
      {PaneKind::about, "About", "info.circle", true},
  };
  return list;
}

std::vector<SettingsScene::Pane> SettingsScene::availablePanes() {
  std::vector<Pane> out;
  // Keeps the order of panes(); since every entry is marked available, the result equals the full
  // table.
  for (const Pane& p : panes()) {
    if (p.available) out.push_back(p);
  }
  return out;
}

SettingsWindowScene SettingsScene::body() const {
  // The factory captures a pointer to the updater, so the updater must outlive every settings
  // window made from this scene.
  Updater* u = &updater;
  return SettingsWindowScene{"Settings", minimumSize,
                             [u] { return std::make_unique<SettingsSceneView>(*u); }};
}

}  // namespace nb
