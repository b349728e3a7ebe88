/*
 * For each reported end of a view's web process, chooses between reloading at once, reloading when
 * the view is next shown and stopping with the message, and carries out the reload. The loading
 * observer records when the page comes back after an end. processTerminated measures the new end
 * against that time or the previous end. setShown and reloadByUser later run any deferred reload.
 */
#include "Nimbaro/web/WebProcessRecovery.hpp"

#include <string>

#include "Nimbaro/shared/Log.hpp"
#include "platform/web/WebLoadRequest.hpp"
#include "platform/web/WebView.hpp"

namespace nb {

WebProcessRecovery::WebProcessRecovery(std::weak_ptr<WebView> view) : view_(std::move(view)) {
  if (auto watched = view_.lock()) {
    loading_ = watched->observeLoading([this](const bool& loading) {
      // Only a finished load after some end counts as the page being back; loads before any end
      // leave backSince_ unset.
      if (!loading && lastEnd_) backSince_ = mainExecutor().now();
    });
  }
}

bool WebProcessRecovery::watches(const WebView& view) const {
  auto watched = view_.lock();
  return watched && watched.get() == &view;
}

void WebProcessRecovery::processTerminated(WebProcessTermination reason) {
  const SteadyClock::time_point now = mainExecutor().now();
  std::optional<SteadyClock::time_point> since = lastEnd_;
  // Example: an end at 0 s, the page back at 50 s and the next end at 100 s. Since becomes 50 s,
  // 50 s is under repeatWindow, so the page stops; measured from 0 s it would have reloaded.
  if (since && backSince_ && *backSince_ > *since) since = backSince_;
  const bool again = since && now - *since < repeatWindow;
  lastEnd_ = now;
  backSince_.reset();
  lastReason_ = reason;

  std::string page = "a blank page";
  if (auto view = view_.lock()) {
    pageURL_ = view->url();
    if (pageURL_) page = pageURL_->absoluteString();
  }
  const std::string why(description(reason));
  if (again) {
    Log::app().error(
        "The web process of %s %s again within a minute; the tab shows a "
        "Reload button instead of reloading",
        page.c_str(), why.c_str());
    state = State::stopped;
    return;
  }
  if (isShown()) {
    Log::app().error("The web process of %s %s; reloading the page", page.c_str(),
                     why.c_str());
    reload(false);
    return;
  }
  Log::app().error(
      "The web process of %s %s; the page reloads when its tab is shown",
      page.c_str(), why.c_str());
  state = State::reloadWhenShown;
}

void WebProcessRecovery::setShown(bool shown) {
  shownBy_ += shown ? 1 : -1;
  // Extra hides clamp at zero, so a single later show still counts as shown.
  if (shownBy_ < 0) shownBy_ = 0;
  if (isShown() && state.get() == State::reloadWhenShown) reload(true);
}

void WebProcessRecovery::reloadByUser() {
  reload(true);
}

void WebProcessRecovery::reload(bool later) {
  // State goes back to running first, even when the view turns out to be gone.
  state = State::running;
  auto view = view_.lock();
  if (!view) return;
  // Some time after the end the engine no longer knows the page to reload: it is loaded
  // again by its address, as it was when the process ended.
  if (later && pageURL_) {
    view->load(WebLoadRequest(*pageURL_));
    return;
  }
  // A view that never got as far as a page has nothing to reload.
  if (view->url()) view->reload();
}

}  // namespace nb
