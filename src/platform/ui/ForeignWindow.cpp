#include "platform/ui/ForeignWindow.hpp"

#include "platform/foundation/NotificationCenter.hpp"
#include "platform/ui/WindowChromeCss.hpp"

namespace nb {

ForeignWindow::ForeignWindow(Gtk::Window& window) : window_(window) {}

ForeignWindow::~ForeignWindow() {
  activeConnection_.disconnect();
}

std::string ForeignWindow::title() const {
  return window_.get_title();
}

void ForeignWindow::setTitle(const std::string& title) {
  window_.set_title(title);
}

bool ForeignWindow::isVisible() const {
  return window_.get_visible();
}

void ForeignWindow::present() {
  window_.present();
}

void ForeignWindow::applyChrome(const WindowChrome& chrome) {
  if (chrome == chrome_) return;
  chrome_ = chrome;
  if (backgroundCss_) {
    window_.get_style_context()->remove_provider(backgroundCss_);
    backgroundCss_.reset();
  }
  // A dialog follows the application's theme, whose text colours are meant for the theme's
  // own background: on the chrome's colour (black, for every window that becomes active) its
  // text would be barely legible.
  if (chrome.backgroundColor && !followsTheme()) {
    backgroundCss_ = Gtk::CssProvider::create();
    backgroundCss_->load_from_data(
        "window { background-color: " + WindowChromeCss::cssColor(*chrome.backgroundColor) + "; }");
    window_.get_style_context()->add_provider(backgroundCss_,
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  // The dark appearance is drawn only by windows that hold their own (the main windows); the
  // others follow the application's theme.
}

bool ForeignWindow::followsTheme() const {
  return dynamic_cast<Gtk::Dialog*>(&window_) || dynamic_cast<Gtk::AboutDialog*>(&window_);
}

void ForeignWindow::observeActivation() {
  if (activeConnection_.connected()) return;
  std::weak_ptr<ForeignWindow> weak = weak_from_this();
  activeConnection_ = window_.property_is_active().signal_changed().connect([weak] {
    auto self = weak.lock();
    if (!self || !self->window_.is_active()) return;
    NotificationCenter::defaultCenter().post(std::string(didBecomeKeyNotification),
                                             std::shared_ptr<Window>(self));
  });
}

}  // namespace nb
