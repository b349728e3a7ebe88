#include "Nimbaro/assistant/AskNBPanelWindow.hpp"

#include <gtkmm.h>

#include "platform/ui/FloatingPanel.hpp"

namespace nb {

namespace {

// The panel belongs to the application, so that the menus' keys work while it has the
// keyboard. GTK takes a window out of its application when it is hidden, so every showing
// joins it again.
void joinApplication(Gtk::Window& window) {
  if (window.get_application()) return;
  if (auto app = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default())) {
    window.set_application(app);
  }
}

}  // namespace

struct AskNBPanelWindow::Impl {
  AskNBPanelController::PanelRequest request;
  std::unique_ptr<AskNBView> view;
  Gtk::Window window;
  bool hintsApplied = false;
  bool fitQueued = false;
  // Whether the window has been the active one since it was last shown.
  bool focusedWhileShown = false;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

AskNBPanelWindow::AskNBPanelWindow(const AskNBPanelController::PanelRequest& request,
                                   AskNBView::URLOpener openURL)
    : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.request = request;
  d.view = std::make_unique<AskNBView>(request.viewModel, request.hideSoon, std::move(openURL));
  Gtk::Window& w = d.window;
  w.set_title("Ask NB");
  w.set_decorated(false);
  w.set_resizable(false);
  w.set_hide_on_close(true);
  w.add_css_class("asknb-panel");
  w.set_default_size(AskNBView::width, 1);
  w.set_child(d.view->widget());
  // The window is as tall as the card needs: a default height of 1 lets it shrink to the
  // card's minimum after every change (the card's scroll areas ask for their content).
  d.view->setContentChanged([this] {
    if (impl_ && !impl_->fitQueued) {
      impl_->fitQueued = true;
      Glib::signal_idle().connect_once([alive = std::weak_ptr<bool>(impl_->alive), this] {
        if (alive.expired()) return;
        impl_->fitQueued = false;
        impl_->window.set_default_size(AskNBView::width, 1);
        impl_->window.queue_resize();
      });
    }
  });
  joinApplication(w);

  // Esc hides at once.
  auto keys = Gtk::EventControllerKey::create();
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(
      [this](guint key, guint, Gdk::ModifierType) {
        if (key != GDK_KEY_Escape) return false;
        impl_->request.hideNow();
        return true;
      },
      false);
  w.add_controller(keys);

  // Losing the active state (a click in another window, another application in front) hides
  // on a later turn, unless the view's own dialog took the focus. Only a showing that has had
  // the focus can lose it: the focus loss of an earlier showing (the display server reports it
  // once the window is gone, which can be after it is shown again) is not this one's.
  w.property_is_active().signal_changed().connect([this] {
    Impl& d = *impl_;
    if (d.window.is_active()) {
      d.focusedWhileShown = d.window.get_visible();
      return;
    }
    if (!d.window.get_visible() || !d.focusedWhileShown || d.view->hasOpenDialog()) return;
    d.request.hideSoon();
  });
  w.signal_hide().connect([this] { impl_->focusedWhileShown = false; });
  w.signal_realize().connect([this] {
    FloatingPanel::applyHints(impl_->window);
    impl_->hintsApplied = true;
  });
  w.signal_map().connect([this] {
    FloatingPanel::placeUnderPointer(impl_->window, AskNBView::width, topInset);
    impl_->view->focusPrompt();
  });
}

AskNBPanelWindow::~AskNBPanelWindow() = default;

AskNBPanelController::PanelMaker AskNBPanelWindow::maker() {
  return [](const AskNBPanelController::PanelRequest& request) -> std::unique_ptr<AskNBPanel> {
    return std::make_unique<AskNBPanelWindow>(request);
  };
}

bool AskNBPanelWindow::isVisible() const {
  return impl_->window.get_visible();
}

void AskNBPanelWindow::present() {
  Gtk::Window& w = impl_->window;
  joinApplication(w);
  w.set_default_size(AskNBView::width, 1);
  if (w.get_visible()) FloatingPanel::placeUnderPointer(w, AskNBView::width, topInset);
  w.present();
  impl_->view->focusPrompt();
}

void AskNBPanelWindow::orderOut() {
  impl_->window.set_visible(false);
}

Gtk::Window& AskNBPanelWindow::window() {
  return impl_->window;
}

AskNBView& AskNBPanelWindow::view() {
  return *impl_->view;
}

}  // namespace nb
