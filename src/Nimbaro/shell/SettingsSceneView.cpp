#include "Nimbaro/shell/SettingsSceneView.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <vector>

#include "Nimbaro/assistant/AskNBSettingsView.hpp"
#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/menubar/MenuBarSettingsView.hpp"
#include "Nimbaro/service/AccountSettingsView.hpp"
#include "Nimbaro/service/AlertsSettingsView.hpp"
#include "Nimbaro/shell/AboutSettingsView.hpp"
#include "Nimbaro/shell/GeneralSettingsView.hpp"
#include "Nimbaro/shell/SettingsScene.hpp"
#include "Nimbaro/shell/UpdaterSettingsView.hpp"
#include "platform/ui/AccessibleText.hpp"
#include "platform/ui/SymbolImage.hpp"
#include "platform/updater/Updater.hpp"

namespace nb {

struct SettingsSceneView::Impl {
  Gtk::Notebook tabs;
  bool fitted = false;
  sigc::connection fitting;
  std::vector<std::unique_ptr<View>> panes;
};

SettingsSceneView::SettingsSceneView(Updater& updater) : impl_(std::make_unique<Impl>()) {
  impl_->tabs.set_hexpand(true);
  impl_->tabs.set_vexpand(true);
  AccessibleText::name(impl_->tabs, "Settings");
  // The notebook itself takes the focus for its tabs: it tells a reader which pane shows.
  impl_->tabs.signal_switch_page().connect([this](Gtk::Widget* page, guint) {
    if (!page) return;
    if (Gtk::Widget* tab = impl_->tabs.get_tab_label(*page)) {
      AccessibleText::describe(impl_->tabs, "Settings", AccessibleText::textOf(*tab) + " tab");
    }
  });
  impl_->tabs.signal_map().connect([this] {
    if (impl_->fitted) return;
    impl_->fitted = true;
    // Once the first layout has given the panes their width.
    impl_->fitting = Glib::signal_idle().connect([this] {
      fitWindowToContent();
      return false;
    });
  });
  for (const SettingsScene::Pane& pane : SettingsScene::availablePanes()) {
    std::unique_ptr<View> view;
    switch (pane.kind) {
      case SettingsScene::PaneKind::general:
        view = std::make_unique<GeneralSettingsView>(SettingsStore::shared());
        break;
      case SettingsScene::PaneKind::notifications:
        view = std::make_unique<AlertsSettingsView>(SettingsStore::shared());
        break;
      case SettingsScene::PaneKind::menuBar:
        view = std::make_unique<MenuBarSettingsView>(SettingsStore::shared());
        break;
      case SettingsScene::PaneKind::askNB:
        view = std::make_unique<AskNBSettingsView>(SettingsStore::shared());
        break;
      case SettingsScene::PaneKind::updates:
        // The toggles start from the flags as they are now.
        view =
            std::make_unique<UpdaterSettingsView>(updater, updater.automaticallyChecksForUpdates(),
                                                  updater.automaticallyDownloadsUpdates());
        break;
      case SettingsScene::PaneKind::account:
        view = std::make_unique<AccountSettingsView>();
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
    AccessibleText::decorative(*icon);
    impl_->tabs.append_page(view->widget(), *label);
    AccessibleText::name(view->widget(), std::string(pane.title));
    // The notebook's tab holds the label: a reader names the tab by the pane's title.
    if (Gtk::Widget* tab = label->get_parent()) AccessibleText::name(*tab, std::string(pane.title));
    impl_->panes.push_back(std::move(view));
  }
}

SettingsSceneView::~SettingsSceneView() {
  impl_->fitting.disconnect();
}

void SettingsSceneView::fitWindowToContent() {
  // The window opens at its minimum size; like a settings window that sizes itself to its
  // content, it then grows once to show the tallest pane without scrolling. It can still be
  // made smaller, down to the minimum, and the panes then scroll.
  auto* window = dynamic_cast<Gtk::Window*>(impl_->tabs.get_root());
  Gtk::Widget* shown = impl_->tabs.get_nth_page(impl_->tabs.get_current_page());
  if (!window || !shown) return;
  const int width = shown->get_width();
  if (width <= 0) return;
  int deficit = 0;
  for (int i = 0; i < impl_->tabs.get_n_pages(); ++i) {
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(impl_->tabs.get_nth_page(i));
    if (!scroller || !scroller->get_child()) continue;
    int minimum = 0;
    int natural = 0;
    int baseline = 0;
    scroller->get_child()->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, baseline,
                                   baseline);
    deficit = std::max(deficit, natural - shown->get_height());
  }
  if (deficit > 0) window->set_default_size(window->get_width(), window->get_height() + deficit);
}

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
