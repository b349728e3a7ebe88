#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>

#include "platform/foundation/Published.hpp"

namespace nb {

class PageLoadFailure;
class WebProcessRecovery;
class WebView;

// Puts one existing web view into the widget tree. The view belongs to the workspace
// controller, which caches it per tab: the host never creates, configures, loads or releases
// it. Making a host takes the view's widget from wherever it was shown before, so a tab's page
// moves between the single view and the split panes alive; dropping a host lets the widget go
// without touching the page.
//
// While the host is on screen its view counts as shown for the view's process recovery (a
// page whose process ended in the background reloads when its tab is shown), and when the
// process ended twice within a minute the host shows the recovery's message with a Reload
// button in place of the page's stale last frame. A page that could not be loaded (no
// network, the service away, a refused certificate) shows why in the same way.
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
  // True while the host shows the message of a page that stopped working.
  bool showsStoppedMessage() const { return message_.get_visible() && stoppedShown_; }
  // True while the host shows why its page could not be loaded.
  bool showsLoadFailure() const { return message_.get_visible() && !stoppedShown_; }
  const Gtk::Label& messageTitle() const { return messageTitle_; }
  const Gtk::Label& messageText() const { return messageText_; }
  Gtk::Button& reloadButton() { return reload_; }
  // Gives the keyboard focus to the page (or to the Reload button of a page that stopped
  // working); false when there is nothing to focus.
  bool focusPage();

 private:
  void showState();
  void countShown(bool shown);

  std::shared_ptr<WebView> webView_;
  Gtk::Widget* widget_ = nullptr;
  std::shared_ptr<WebProcessRecovery> recovery_;
  std::shared_ptr<PageLoadFailure> loadFailure_;
  Subscription stateChanges_;
  Subscription failureChanges_;
  bool stoppedShown_ = false;
  bool countedShown_ = false;

  Gtk::Box message_{Gtk::Orientation::VERTICAL, 10};
  Gtk::Label messageTitle_;
  Gtk::Label messageText_;
  Gtk::Button reload_;
};

}  // namespace nb
