/*
 * Shows a web view in its own resizable GTK window. make builds the Impl, puts the view's widget
 * in the window, registers the window with the running application and presents it. Closing hides
 * the window and runs the will-close handler at most once. The destructor detaches the widget and
 * unregisters the window.
 */
#include "Nimbaro/web/PopoutWindow.hpp"

#include <gtkmm.h>

#include <utility>

#include "platform/web/WebKitView.hpp"
#include "platform/web/WebView.hpp"

namespace nb {

// Lives on the heap behind impl_, so its address stays fixed for the close handler that points
// into it.
struct PopoutWindow::Impl {
  std::shared_ptr<WebView> webView;
  Gtk::Window window;
  std::function<void()> willClose;
  bool closed = false;
};

std::shared_ptr<PopoutWindow> PopoutWindow::make(std::shared_ptr<WebView> webView, int width,
                                                 int height) {
  // Throws std::invalid_argument for a null view, before any window is made.
  if (!webView) throw std::invalid_argument("a pop-out window needs a web view");
  Gtk::Widget& content = WebKitView::widget(*webView);

  auto impl = std::make_unique<Impl>();
  impl->webView = std::move(webView);
  Gtk::Window& window = impl->window;
  window.set_title(std::string(windowTitle));
  window.set_default_size(width, height);
  // The user cannot shrink the window below the minimum size.
  window.set_size_request(minimumWidth, minimumHeight);
  window.set_resizable(true);
  window.set_deletable(true);
  // Closing hides the window; it is destroyed with its controller, which the coordinator
  // drops when it hears of the close.
  window.set_hide_on_close(true);
  window.set_child(content);
  // Registered only when the default application is a Gtk::Application.
  if (auto app = std::dynamic_pointer_cast<Gtk::Application>(Gio::Application::get_default())) {
    app->add_window(window);
  }

  std::shared_ptr<PopoutWindow> popout(new PopoutWindow(std::move(impl)));
  // A raw pointer into the Impl, which stays in place for the PopoutWindow's life.
  Impl* state = popout->impl_.get();
  window.signal_close_request().connect(
      [state] {
        if (!state->closed) {
          // `closed` stops a second close request from running the handler again.
          state->closed = true;
          if (auto handler = state->willClose) handler();
        }
        // Returning false lets the default close go on, which hides the window.
        return false;
      },
      false);
  window.present();
  return popout;
}

PopoutWindow::PopoutWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PopoutWindow::~PopoutWindow() {
  // Detaches the view's widget before the window is destroyed with the Impl.
  impl_->window.unset_child();
  if (auto app = impl_->window.get_application()) app->remove_window(impl_->window);
}

std::shared_ptr<WebView> PopoutWindow::webView() const {
  return impl_->webView;
}

void PopoutWindow::setWillCloseHandler(std::function<void()> handler) {
  impl_->willClose = std::move(handler);
}

std::string PopoutWindow::title() const {
  return impl_->window.get_title();
}

bool PopoutWindow::isVisible() const {
  return impl_->window.get_visible();
}

int PopoutWindow::defaultWidth() const {
  // get_default_size fills both values, and only the width is returned.
  int w = 0, h = 0;
  impl_->window.get_default_size(w, h);
  return w;
}

int PopoutWindow::defaultHeight() const {
  int w = 0, h = 0;
  impl_->window.get_default_size(w, h);
  return h;
}

void PopoutWindow::requestClose() {
  // Goes through the close request, so the will-close handler runs just as for the user's close.
  impl_->window.close();
}

}  // namespace nb
