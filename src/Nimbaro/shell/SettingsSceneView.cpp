#include "Nimbaro/shell/SettingsSceneView.hpp"

#include <gtkmm.h>

#include <algorithm>
#include <optional>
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
#include "platform/ui/WindowPlacement.hpp"
#include "platform/updater/Updater.hpp"

namespace nb {

struct SettingsSceneView::Impl {
  Gtk::Notebook tabs;
  bool fitted = false;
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
  // The children of a window are mapped before the window asks the desktop for its size, so
  // a size set here is the one the window is first drawn at: it opens at its final size
  // instead of being drawn once at its minimum and again after growing.
  impl_->tabs.signal_map().connect([this] {
    if (impl_->fitted) return;
    impl_->fitted = true;
    fitWindowToContent();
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
    AccessibleText::decorative(*icon);
    impl_->tabs.append_page(view->widget(), *label);
    AccessibleText::name(view->widget(), std::string(pane.title));
    // The notebook's tab holds the label: a reader names the tab by the pane's title.
    if (Gtk::Widget* tab = label->get_parent()) AccessibleText::name(*tab, std::string(pane.title));
    impl_->panes.push_back(std::move(view));
  }
}

SettingsSceneView::~SettingsSceneView() = default;

void SettingsSceneView::fitWindowToContent() {
  // The window opens at its minimum size; like a settings window that sizes itself to its
  // content, it opens instead tall enough for the tallest pane to show without scrolling. It
  // can still be made smaller, down to the minimum, and the panes then scroll. Nothing is
  // laid out yet: the notebook spans the window's width, and each pane is measured as it
  // would be if its scroller took its content's height.
  auto* window = dynamic_cast<Gtk::Window*>(impl_->tabs.get_root());
  if (!window) return;
  int width = 0;
  int height = 0;
  window->get_default_size(width, height);
  if (width <= 0 || height <= 0) return;
  const auto usable = WindowPlacement::usableSizeForNewWindow();
  // Large text (the desktop's text scale) on a small screen: the pane tabs scroll rather than
  // widen the window past the screen, and a pane taller than the screen scrolls.
  if (usable) {
    int minimum = 0, natural = 0, baseline = 0;
    impl_->tabs.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
    if (minimum > usable->width) {
      impl_->tabs.set_scrollable(true);
      width = std::min(width, usable->width);
    }
  }
  std::vector<Gtk::ScrolledWindow*> scrollers;
  for (int i = 0; i < impl_->tabs.get_n_pages(); ++i) {
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(impl_->tabs.get_nth_page(i));
    if (scroller && !scroller->get_propagate_natural_height()) scrollers.push_back(scroller);
  }
  for (Gtk::ScrolledWindow* scroller : scrollers) scroller->set_propagate_natural_height(true);
  int minimum = 0;
  int natural = 0;
  int baseline = 0;
  impl_->tabs.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, baseline, baseline);
  for (Gtk::ScrolledWindow* scroller : scrollers) scroller->set_propagate_natural_height(false);
  int wanted =
      std::max(height, impl_->tabs.get_margin_top() + natural + impl_->tabs.get_margin_bottom());
  if (usable) wanted = std::min(wanted, usable->height);
  int currentWidth = 0;
  int currentHeight = 0;
  window->get_default_size(currentWidth, currentHeight);
  if (width != currentWidth || wanted != currentHeight) window->set_default_size(width, wanted);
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
