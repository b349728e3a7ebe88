/*
 * Builds a black vertical box holding one web view, made together with its coordinator by
 * WebViewContainer. The view's widget fills the box and is taken out of it in the destructor,
 * before the Impl releases the box, the web view and the coordinator.
 */
#include "Nimbaro/shell/SinglePageView.hpp"

#include <gtkmm.h>

#include "Nimbaro/web/Coordinator.hpp"
#include "Nimbaro/web/WebViewContainer.hpp"
#include "platform/web/WebKitView.hpp"

namespace nb {

struct SinglePageView::Impl {
  std::shared_ptr<WebViewContainer::Coordinator> coordinator;
  std::shared_ptr<WebView> webView;
  Gtk::Box root{Gtk::Orientation::VERTICAL};
  Glib::RefPtr<Gtk::CssProvider> css;
};

SinglePageView::SinglePageView() : impl_(std::make_unique<Impl>()) {
  // The coordinator comes first because makeView takes it, and the Impl keeps a reference to it
  // for as long as the view lives.
  impl_->coordinator = WebViewContainer::makeCoordinator();
  impl_->webView = WebViewContainer::makeView(impl_->coordinator);

  impl_->css = Gtk::CssProvider::create();
  // The provider is added to the root box's own style context, so the rule colours that box only,
  // behind the page.
  impl_->css->load_from_data("box { background-color: black; }");
  impl_->root.get_style_context()->add_provider(impl_->css,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  Gtk::Widget& page = WebKitView::widget(*impl_->webView);
  // Expanding both ways lets the page take the whole box instead of its natural size.
  page.set_hexpand(true);
  page.set_vexpand(true);
  impl_->root.append(page);
}

SinglePageView::~SinglePageView() {
  // The page's widget belongs to its web view; take it out before either goes.
  if (impl_->webView) impl_->root.remove(WebKitView::widget(*impl_->webView));
}

Gtk::Widget& SinglePageView::widget() {
  return impl_->root;
}

const std::shared_ptr<WebView>& SinglePageView::webView() const {
  return impl_->webView;
}

}  // namespace nb
