#include "Nimbaro/shell/SettingsSceneView.hpp"

#include <gtkmm.h>

#include <vector>

#include "Nimbaro/shell/AboutSettingsView.hpp"
#include "Nimbaro/shell/GeneralSettingsView.hpp"
#include "Nimbaro/shell/SettingsScene.hpp"
#include "Nimbaro/shell/SettingsStore.hpp"
#include "Nimbaro/shell/UpdaterSettingsView.hpp"
#include "platform/ui/SymbolImage.hpp"
#include "platform/updater/Updater.hpp"

namespace nb {

struct SettingsSceneView::Impl {
  Gtk::Notebook tabs;
  std::vector<std::unique_ptr<View>> panes;
};

SettingsSceneView::SettingsSceneView(Updater& updater) : impl_(std::make_unique<Impl>()) {
  impl_->tabs.set_hexpand(true);
  impl_->tabs.set_vexpand(true);
  for (const SettingsScene::Pane& pane : SettingsScene::availablePanes()) {
    std::unique_ptr<View> view;
    switch (pane.kind) {
      case SettingsScene::PaneKind::general:
        view = std::make_unique<GeneralSettingsView>(SettingsStore::shared());
        break;
      case SettingsScene::PaneKind::updates:
        // The toggles start from the flags as they are now.
        view =
            std::make_unique<UpdaterSettingsView>(updater, updater.automaticallyChecksForUpdates(),
                                                  updater.automaticallyDownloadsUpdates());
        break;
      case SettingsScene::PaneKind::about:
        view = std::make_unique<AboutSettingsView>();
        break;
      default:
        continue;
    }
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(SymbolImage::iconNameOrFallback(pane.symbol));
    label->append(*icon);
    label->append(*Gtk::make_managed<Gtk::Label>(std::string(pane.title)));
    impl_->tabs.append_page(view->widget(), *label);
    impl_->panes.push_back(std::move(view));
  }
}

SettingsSceneView::~SettingsSceneView() = default;

Gtk::Widget& SettingsSceneView::widget() {
  return impl_->tabs;
}

int SettingsSceneView::paneCount() const {
  return impl_->tabs.get_n_pages();
}

void SettingsSceneView::selectPane(int index) {
  impl_->tabs.set_current_page(index);
}

}  // namespace nb
