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
#include "platform/ui/SymbolImage.hpp"
#include "platform/ui/WindowPlacement.hpp"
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
  impl_->tabs.signal_map().connect([this] {
    if (impl_->fitted) return;
    impl_->fitted = true;
    // Once the first layout has given the panes their width.
    impl_->fitting = Glib::signal_idle().connect([this] {
      fitWindowToContent();
      return false;
    });
  });
  // Ctrl+Page Up/Down go from pane to pane wherever the keyboard is in the window, as a
  // notebook's tabs do; the panes' scrolled forms would take the keys for sideways scrolling.
  auto keys = Gtk::EventControllerKey::create();
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType state) {
        const auto modifiers =
            state & (Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::CONTROL_MASK |
                     Gdk::ModifierType::ALT_MASK);
        if (modifiers != Gdk::ModifierType::CONTROL_MASK) return false;
        const int count = impl_->tabs.get_n_pages();
        if (count == 0) return false;
        int step = 0;
        if (keyval == GDK_KEY_Page_Up || keyval == GDK_KEY_KP_Page_Up) step = -1;
        if (keyval == GDK_KEY_Page_Down || keyval == GDK_KEY_KP_Page_Down) step = +1;
        if (step == 0) return false;
        const int current = impl_->tabs.get_current_page();
        impl_->tabs.set_current_page(((current + step) % count + count) % count);
        // The keyboard goes to the pane tabs, whence Tab enters the new pane.
        impl_->tabs.grab_focus();
        return true;
      },
      false);
  impl_->tabs.add_controller(keys);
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
    impl_->tabs.append_page(view->widget(), *label);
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
  const int paneWidth = shown->get_width();
  if (paneWidth <= 0) return;
  int deficit = 0;
  for (int i = 0; i < impl_->tabs.get_n_pages(); ++i) {
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(impl_->tabs.get_nth_page(i));
    if (!scroller || !scroller->get_child()) continue;
    int minimum = 0;
    int natural = 0;
    int baseline = 0;
    scroller->get_child()->measure(Gtk::Orientation::VERTICAL, paneWidth, minimum, natural,
                                   baseline, baseline);
    deficit = std::max(deficit, natural - shown->get_height());
  }
  int width = window->get_width();
  int height = window->get_height() + std::max(deficit, 0);
  // Large text (the desktop's text scale) on a small screen: the pane tabs scroll rather than
  // widen the window past the screen, and a pane taller than the screen scrolls.
  if (const auto usable = WindowPlacement::usableSizeForNewWindow()) {
    int minimum = 0, natural = 0, baseline = 0;
    impl_->tabs.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
    if (minimum > usable->width) {
      impl_->tabs.set_scrollable(true);
      width = std::min(width, usable->width);
    }
    height = std::min(height, usable->height);
  }
  if (width != window->get_width() || height != window->get_height()) {
    window->set_default_size(width, height);
  }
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
