#pragma once

#include <gtkmm/box.h>

#include <memory>

namespace nb {

class WebView;

// Puts one existing web view into the widget tree. The view belongs to the workspace
// controller, which caches it per tab: the host never creates, configures, loads or releases
// it. Making a host takes the view's widget from wherever it was shown before, so a tab's page
// moves between the single view and the split panes alive; dropping a host lets the widget go
// without touching the page.
//
// A view without a widget of its own (a stand-in view of the tests) leaves the host empty.
class TabWebViewHost final : public Gtk::Box {
 public:
  explicit TabWebViewHost(std::shared_ptr<WebView> webView);
  ~TabWebViewHost() override;
  TabWebViewHost(const TabWebViewHost&) = delete;
  TabWebViewHost& operator=(const TabWebViewHost&) = delete;

  const std::shared_ptr<WebView>& webView() const { return webView_; }
  // True while the view's widget is inside this host.
  bool holdsWidget() const;

 private:
  std::shared_ptr<WebView> webView_;
  Gtk::Widget* widget_ = nullptr;
};

}  // namespace nb
