#pragma once

#include <memory>

#include "platform/ui/View.hpp"

namespace nb {

class Updater;

// The settings window's content: a tab view with one tab per available pane, each labelled
// with its symbol and title.
class SettingsSceneView final : public View {
 public:
  explicit SettingsSceneView(Updater& updater);
  ~SettingsSceneView() override;

  Gtk::Widget& widget() override;
  // The pane tabs run along the top edge: they must not sit in the title strip's drag area.
  bool reachesUnderTitleArea() const override { return false; }
  int paneCount() const;
  // Brings the pane at `index` (among the shown panes) to the front.
  void selectPane(int index);

 private:
  void fitWindowToContent();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
