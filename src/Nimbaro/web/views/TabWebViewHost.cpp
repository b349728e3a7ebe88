/*
 * Places a web view's widget in a vertical box, taking it from any earlier parent. When the view
 * has a process recovery or a load-failure object, it also builds a hidden message panel with a
 * Reload button. Subscriptions to the recovery's state and the failure flag call showState, which
 * shows either the page or the panel. Map and unmap report the host's visibility to the recovery
 * through countShown. The destructor cancels both subscriptions before it lets the widget go.
 */
#include "Nimbaro/web/views/TabWebViewHost.hpp"

#include <stdexcept>
#include <utility>

#include "Nimbaro/web/PageLoadFailure.hpp"
#include "Nimbaro/web/WebProcessRecovery.hpp"
#include "Nimbaro/web/WebViewContainer.hpp"
#include "Nimbaro/web/views/ShellStyling.hpp"
#include "platform/web/WebKitView.hpp"

namespace nb {

namespace {

constexpr const char* kMessageCss = R"css(
.nb-tab-host-message { color: #ffffff; }
.nb-tab-host-message .nb-tab-host-message-text { color: rgba(255,255,255,0.75); }
)css";

}  // namespace

TabWebViewHost::TabWebViewHost(std::shared_ptr<WebView> webView)
    : Gtk::Box(Gtk::Orientation::VERTICAL), webView_(std::move(webView)) {
  set_hexpand(true);
  set_vexpand(true);
  add_css_class("nb-tab-host");
  // No view: the host stays an empty box.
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
      // A Gtk::Box child must be removed through the box; any other parent is left by unparenting.
      previous->remove(*widget_);
    } else {
      widget_->unparent();
    }
  }
  widget_->set_hexpand(true);
  widget_->set_vexpand(true);
  append(*widget_);

  recovery_ = WebViewContainer::processRecovery(*webView_);
  loadFailure_ = WebViewContainer::loadFailure(*webView_);
  // Without either object there is no panel, no visibility counting and no subscription.
  if (!recovery_ && !loadFailure_) return;

  // The pointer of kMessageCss never changes, so each further host adds nothing.
  views::installStyles(kMessageCss);
  message_.add_css_class("nb-tab-host-message");
  message_.set_hexpand(true);
  message_.set_vexpand(true);
  message_.set_halign(Gtk::Align::CENTER);
  message_.set_valign(Gtk::Align::CENTER);
  messageTitle_.add_css_class("title-2");
  messageTitle_.set_wrap(true);
  messageText_.add_css_class("nb-tab-host-message-text");
  messageText_.set_wrap(true);
  messageText_.set_max_width_chars(60);
  messageText_.set_justify(Gtk::Justification::CENTER);
  reload_.set_label(WebProcessRecovery::reloadTitle);
  reload_.add_css_class("suggested-action");
  reload_.set_halign(Gtk::Align::CENTER);
  reload_.set_margin_top(6);
  reload_.signal_clicked().connect([this] {
    // The stopped message wins in showState, so its reload goes to the recovery; otherwise the
    // failure reloads.
    if (stoppedShown_ && recovery_) {
      recovery_->reloadByUser();
    } else if (loadFailure_) {
      loadFailure_->reloadByUser();
    }
  });
  message_.append(messageTitle_);
  message_.append(messageText_);
  message_.append(reload_);
  message_.set_visible(false);
  append(message_);

  signal_map().connect([this] { countShown(true); });
  signal_unmap().connect([this] { countShown(false); });
  if (recovery_) {
    stateChanges_ =
        recovery_->state.subscribe([this](const WebProcessRecovery::State&) { showState(); });
  }
  if (loadFailure_) {
    failureChanges_ = loadFailure_->failed.subscribe([this](const bool&) { showState(); });
  }
}

TabWebViewHost::~TabWebViewHost() {
  // Cancelled first, so no late notification runs showState on a host being torn down.
  stateChanges_.cancel();
  failureChanges_.cancel();
  // Reports the host as hidden, so the recovery does not keep counting a destroyed host as shown.
  countShown(false);
  if (holdsWidget()) {
    // showState may have hidden the widget; it is made visible again so the next host shows the
    // page.
    widget_->set_visible(true);
    remove(*widget_);
  }
}

// The widget may already have moved to another host.
bool TabWebViewHost::holdsWidget() const {
  return widget_ && widget_->get_parent() == this;
}

bool TabWebViewHost::focusPage() {
  if (message_.get_visible()) return reload_.grab_focus();
  return holdsWidget() && widget_->grab_focus();
}

void TabWebViewHost::showState() {
  const bool stopped = recovery_ && recovery_->state.get() == WebProcessRecovery::State::stopped;
  // A stopped process outranks a failed load, so the panel shows at most one of the two.
  const bool failed = !stopped && loadFailure_ && loadFailure_->failed.get();
  stoppedShown_ = stopped;
  if (stopped) {
    messageTitle_.set_text(WebProcessRecovery::messageTitle);
    messageText_.set_text(WebProcessRecovery::messageText);
  } else if (failed) {
    messageTitle_.set_text(loadFailure_->title());
    messageText_.set_text(loadFailure_->text());
  }
  const bool shown = stopped || failed;
  const bool wasShown = message_.get_visible();
  message_.set_visible(shown);
  if (holdsWidget()) widget_->set_visible(!shown);
  // Focus moves only when the panel newly appears on screen, not on every state notification.
  if (shown && !wasShown && reload_.get_mapped()) reload_.grab_focus();
}

void TabWebViewHost::countShown(bool shown) {
  // countedShown_ stops a repeated map or unmap from calling setShown twice. Without a recovery,
  // nothing is counted.
  if (!recovery_ || shown == countedShown_) return;
  countedShown_ = shown;
  recovery_->setShown(shown);
}

}  // namespace nb
