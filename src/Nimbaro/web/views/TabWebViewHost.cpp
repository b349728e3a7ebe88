#include "Nimbaro/web/views/TabWebViewHost.hpp"

#include <stdexcept>
#include <utility>

#include "platform/web/WebKitView.hpp"

namespace nb {

TabWebViewHost::TabWebViewHost(std::shared_ptr<WebView> webView)
    : Gtk::Box(Gtk::Orientation::VERTICAL), webView_(std::move(webView)) {
  set_hexpand(true);
  set_vexpand(true);
  add_css_class("nb-tab-host");
  if (!webView_) return;
  try {
    widget_ = &WebKitView::widget(*webView_);
  } catch (const std::invalid_argument&) {
    return;  // a view of another kind has nothing to show here
  }
  // A widget has one parent: take it from the host that showed it before (that host is on its
  // way out, and its destructor then finds the widget gone).
  if (Gtk::Widget* parent = widget_->get_parent()) {
    if (auto* previous = dynamic_cast<Gtk::Box*>(parent)) {
      previous->remove(*widget_);
    } else {
      widget_->unparent();
    }
  }
  widget_->set_hexpand(true);
  widget_->set_vexpand(true);
  append(*widget_);
}

TabWebViewHost::~TabWebViewHost() {
  if (holdsWidget()) remove(*widget_);
}

bool TabWebViewHost::holdsWidget() const {
  return widget_ && widget_->get_parent() == this;
}

}  // namespace nb
