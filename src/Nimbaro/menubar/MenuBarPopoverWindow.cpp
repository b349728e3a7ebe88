#include "Nimbaro/menubar/MenuBarPopoverWindow.hpp"

#include <gtkmm.h>

#include <optional>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/menubar/MenuBarPoller.hpp"
#include "Nimbaro/menubar/MenuBarView.hpp"
#include "Nimbaro/menubar/MenuBarViewModel.hpp"
#include "platform/ui/FloatingPanel.hpp"
#include "platform/ui/WindowActivation.hpp"
#include "platform/ui/WindowPlacement.hpp"

namespace nb {

namespace {

std::unique_ptr<MenuBarPopoverWindow>& sharedSlot() {
  static std::unique_ptr<MenuBarPopoverWindow> slot;
  return slot;
}

}  // namespace

struct MenuBarPopoverWindow::Impl {
  Impl(MenuBarPoller& p, SettingsStore& s) : poller(p), view(p, s) {}

  MenuBarPoller& poller;
  Gtk::Window window;
  MenuBarView view;
  bool wasActive = false;
  int clickX = 0;
  int clickY = 0;
  sigc::connection activeChanged;
  sigc::connection realized;
  sigc::connection mapped;
  // A showing that waits for the display server first (see show()).
  sigc::connection pendingPresent;

  void place() {
    // (0, 0) is no click position: the status item did not say where it was clicked.
    std::optional<PanelPlacement::Point> click;
    if (clickX != 0 || clickY != 0) click = PanelPlacement::Point{clickX, clickY};
    WindowPlacement::place(window, {MenuBarViewModel::width, MenuBarViewModel::height}, click,
                           [&](const PanelPlacement::Monitor& monitor, PanelPlacement::Size panel) {
                             return PanelPlacement::atClick(monitor, panel, click);
                           });
  }

  void present(const std::optional<std::string>& activationToken) {
    view.update();
    WindowActivation::bringForward(window, activationToken);
    // A window hidden while it had the focus may still read as active when it comes back, and
    // then no change of the active state announces it: count it as active from here, so that
    // the next loss of the focus puts it away again.
    if (window.is_active()) wasActive = true;
    place();
    poller.refreshNow();
  }
};

MenuBarPopoverWindow* MenuBarPopoverWindow::shared() {
  return sharedSlot().get();
}

void MenuBarPopoverWindow::toggle(int x, int y, const std::optional<std::string>& activationToken) {
  auto& slot = sharedSlot();
  if (!slot) {
    slot = std::make_unique<MenuBarPopoverWindow>(MenuBarPoller::shared(), SettingsStore::shared());
  }
  slot->toggleAt(x, y, activationToken);
}

void MenuBarPopoverWindow::toggleAt(int x, int y,
                                    const std::optional<std::string>& activationToken) {
  if (isVisible()) {
    hide();
  } else {
    show(x, y, activationToken);
  }
}

MenuBarPopoverWindow::MenuBarPopoverWindow(MenuBarPoller& poller, SettingsStore& settings)
    : impl_(std::make_unique<Impl>(poller, settings)) {
  Gtk::Window& w = impl_->window;
  w.set_title("Nimbaro");
  w.set_decorated(false);
  w.set_resizable(false);
  w.set_default_size(MenuBarViewModel::width, MenuBarViewModel::height);
  w.set_hide_on_close(true);
  w.set_child(impl_->view);

  // Escape hides it wherever the focus is inside: the content is rebuilt on every change, so
  // the focused widget may be one that has just left the window.
  auto keys = Gtk::EventControllerKey::create();
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType) {
        if (keyval != GDK_KEY_Escape) return false;
        hide();
        return true;
      },
      false);
  w.add_controller(keys);

  // Losing the focus (a click elsewhere) puts the glance away, as a popover does.
  impl_->activeChanged = w.property_is_active().signal_changed().connect([this] {
    if (impl_->window.is_active()) {
      impl_->wasActive = true;
    } else if (impl_->wasActive) {
      impl_->wasActive = false;
      hide();
    }
  });
  // A panel of the tray, not a window of its own: kept above, without a taskbar, pager or
  // window-switcher entry, as the assistant's panel.
  impl_->realized =
      w.signal_realize().connect([this] { FloatingPanel::applyHints(impl_->window); });
  impl_->mapped = w.signal_map().connect([this] {
    impl_->place();
    FloatingPanel::applyMappedStates(impl_->window);
  });
}

MenuBarPopoverWindow::~MenuBarPopoverWindow() {
  impl_->pendingPresent.disconnect();
  impl_->activeChanged.disconnect();
  impl_->realized.disconnect();
  impl_->mapped.disconnect();
  impl_->window.unset_child();
  impl_->window.destroy();
}

void MenuBarPopoverWindow::show(int x, int y, const std::optional<std::string>& activationToken) {
  impl_->clickX = x;
  impl_->clickY = y;
  if (impl_->pendingPresent.connected()) return;
  if (!impl_->window.is_active()) {
    impl_->present(activationToken);
    return;
  }
  // Hidden a moment ago while it had the focus, the window reads as active until the display
  // server's focus-out for that showing has been handled; handled after the new showing, it
  // would put the glance away at once. Wait for the server to have sent it, and show once the
  // toolkit has handled the events waiting (an idle source runs after them).
  impl_->window.get_display()->sync();
  impl_->pendingPresent = Glib::signal_idle().connect([this, activationToken] {
    impl_->present(activationToken);
    return false;
  });
}

void MenuBarPopoverWindow::hide() {
  impl_->pendingPresent.disconnect();
  impl_->wasActive = false;
  impl_->window.set_visible(false);
}

bool MenuBarPopoverWindow::isVisible() const {
  return impl_->window.get_visible() || impl_->pendingPresent.connected();
}

Gtk::Window& MenuBarPopoverWindow::window() {
  return impl_->window;
}

}  // namespace nb
