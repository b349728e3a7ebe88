#include "Nimbaro/assistant/AskNBPanelWindow.hpp"

#include <gtkmm.h>

#include "Nimbaro/assistant/SpeechDictation.hpp"
#include "platform/ui/FloatingPanel.hpp"
#include "platform/ui/GlobalClickMonitor.hpp"
#include "platform/ui/PanelFocus.hpp"
#include "platform/ui/TransientPlacement.hpp"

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

// Whether a window that counts as the panel's is shown: one standing over it, its own alert or
// one of the application's questions (speech, microphone, notifications), which stand over
// whatever window of the application is active. Once answered, they give the keyboard back
// to the window they stood over.
bool hasOwnWindowOpen(Gtk::Window& panel) {
  for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
    if (window != &panel && window->get_visible() && window->get_transient_for() == &panel) {
      return true;
    }
  }
  return false;
}

}  // namespace

struct AskNBPanelWindow::Impl {
  AskNBPanelController::PanelRequest request;
  std::unique_ptr<AskNBView> view;
  Gtk::Window window;
  // The panel's own window group: a modal question over the main window (the first launch's
  // notification question) holds the keys of its own group's windows only, so what is typed
  // into the panel stays in the panel. A question asked over the panel joins this group.
  Glib::RefPtr<Gtk::WindowGroup> group = Gtk::WindowGroup::create();
  bool hintsApplied = false;
  bool fitQueued = false;
  // Clicks in other applications while the panel is shown.
  GlobalClickMonitor clicksElsewhere;
  // The shadow comes and goes with the display's compositor, also while the panel is shown.
  Subscription compositing;
  PanelFocus focus{[this] { focusLost(); }};
  Subscription activation;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  void focusLost() {
    if (!window.get_visible()) return;
    if (FloatingPanel::holdsInputFocus(window)) return;
    if (view->hasOpenDialog() || hasOwnWindowOpen(window)) return;
    request.hideSoon();
  }
};

AskNBPanelWindow::AskNBPanelWindow(const AskNBPanelController::PanelRequest& request,
                                   AskNBView::URLOpener openURL,
                                   std::unique_ptr<SpeechDictation> dictation)
    : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.request = request;
  d.view = std::make_unique<AskNBView>(request.viewModel, request.hideSoon, std::move(openURL),
                                       std::move(dictation));
  Gtk::Window& w = d.window;
  d.group->add_window(w);
  w.set_title("Ask NB");
  // Drawn by the application, without a title bar: where the display is composited GTK draws
  // the window's shadow around it (and leaves the shadow out of its input area), and a plain
  // edge where it is not.
  auto* noTitlebar = Gtk::make_managed<Gtk::Box>();
  noTitlebar->set_visible(false);
  w.set_titlebar(*noTitlebar);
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
        // Most changes (a piece of an answer that ends on a line already shown) leave the
        // card's height as it is: then the card's own relayout is all, and the window keeps
        // its size, its surface and its shadow.
        Gtk::Widget& card = impl_->view->widget();
        int minimum = 0, natural = 0, minBaseline = 0, natBaseline = 0;
        const int width = card.get_width() > 0 ? card.get_width() : AskNBView::width;
        card.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, minBaseline, natBaseline);
        const int height = card.get_height();
        if (card.get_mapped() && (height == minimum || height == natural)) return;
        impl_->window.set_default_size(AskNBView::width, 1);
        impl_->window.queue_resize();
      });
    }
  });
  joinApplication(w);
  // With its shadow's margin gone or back, the card is placed again where the rule puts it.
  d.compositing = FloatingPanel::followCompositing(w, [this] {
    if (impl_->window.get_visible()) {
      FloatingPanel::placeUnderPointer(impl_->window, AskNBView::width, topInset);
    }
  });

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

  // Losing the focus (a click in another window, another application in front) hides on a
  // later turn, unless a window that counts as the panel's took the focus, or the focus is
  // still in the panel and only a keyboard grab of a moment took the keys (the hotkey's own
  // press among them: it toggles the panel itself). Where the compositor says which window is
  // the activated one, the keyboard leaving while the panel stays activated is no loss: that
  // is the seat's keyboards changing (a typing tool's virtual keyboard), and what is typed
  // next still comes to the panel.
  w.property_is_active().signal_changed().connect(
      [this] { impl_->focus.keyboardChanged(impl_->window.is_active()); });
  d.activation = FloatingPanel::followActivation(
      w, [this](bool activated) { impl_->focus.activationChanged(activated); });
  w.signal_hide().connect([this] {
    Impl& d = *impl_;
    d.clicksElsewhere.stop();
    // Nothing is recorded into a panel nobody sees.
    d.view->dictation().stop();
    // Every showing gets a window of its own from the display: what the display server still
    // reports about the last one (its focus loss, which may come after the panel is shown
    // again or not at all) then belongs to a window that is gone, and a showing's focus is
    // only ever its own.
    gtk_widget_unrealize(GTK_WIDGET(d.window.gobj()));
  });
  w.signal_realize().connect([this] {
    impl_->focus.reset(impl_->window.is_active());
    FloatingPanel::applyHints(impl_->window);
    impl_->hintsApplied = true;
  });
  w.signal_map().connect([this] {
    FloatingPanel::applyMappedStates(impl_->window);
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
  // On Wayland the compositor places the panel: over the window it stands for.
  if (!w.get_visible()) TransientPlacement::standOverOwner(w);
  w.set_default_size(AskNBView::width, 1);
  if (w.get_visible()) FloatingPanel::placeUnderPointer(w, AskNBView::width, topInset);
  w.present();
  impl_->view->focusPrompt();
  // A left or right click in another application hides the panel, also one that leaves the
  // keyboard where it is (a dock, the desktop). Clicks in the application's own windows reach
  // the panel as a focus loss instead.
  impl_->clicksElsewhere.start(
      [hide = impl_->request.hideSoon](GlobalClickMonitor::Button) { hide(); });
}

void AskNBPanelWindow::orderOut() {
  Gtk::Window& w = impl_->window;
  // Where the compositor places windows the panel stands over the main window as its child
  // (TransientPlacement), and a compositor gives the focus of a closing child to its parent:
  // mutter would put the keyboard into Nimbaro's main window, not back into the application
  // the user called the panel up from. Without a parent the focus goes back where it was.
  if (w.get_visible() && w.get_transient_for()) w.unset_transient_for();
  w.set_visible(false);
}

Gtk::Window& AskNBPanelWindow::window() {
  return impl_->window;
}

AskNBView& AskNBPanelWindow::view() {
  return *impl_->view;
}

}  // namespace nb
