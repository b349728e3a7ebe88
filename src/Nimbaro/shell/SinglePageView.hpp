#pragma once

#include <memory>

#include "platform/ui/View.hpp"

namespace nb {

class WebView;

// The single-page dashboard: one web view made by the web-view factory (WebViewContainer) on
// the service's start page, on black. Making it points the shared web state at its view, so a
// deep link held pending shows here.
class SinglePageView final : public View {
 public:
  SinglePageView();
  ~SinglePageView() override;

  Gtk::Widget& widget() override;
  const std::shared_ptr<WebView>& webView() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
