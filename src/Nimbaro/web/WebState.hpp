#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Nimbaro/web/WindowTitleSink.hpp"
#include "platform/foundation/Published.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/web/JSValue.hpp"

namespace nb {

class WebView;

// The application-wide handle on the current dashboard web view: the one view that native
// features (menu commands, deep links, the owner flag, the device token, the token fallback,
// the assistant, the poller) address. It never owns the view; whoever made the view keeps it,
// and when they let it go the handle reads as empty. Besides the view it keeps a deep link that
// arrived before any view existed, and titles the application's main windows after the current
// page.
//
// Nothing observes it: users read webView() when they need it. Main thread only.
class WebState {
 public:
  static constexpr std::string_view productName = "Nimbaro";

  // The process's instance, empty at first and kept for the life of the process.
  static WebState& shared();

  WebState();
  ~WebState();
  WebState(const WebState&) = delete;
  WebState& operator=(const WebState&) = delete;

  // The current dashboard web view, or null.
  std::shared_ptr<WebView> webView() const { return webView_.lock(); }
  // Points the state at `view` (or at nothing) and attaches it: a pending deep link is loaded
  // into it and window titles follow it from now on. Every assignment attaches, also the same
  // view again; callers never attach by hand.
  //
  // Two writers, in this order:
  //  1. the web-view factory (WebViewContainer::makeWebView), for every view it makes, once
  //     the view's first load has started, so that a deep link held pending wins over it;
  //  2. the workspace controller at every tab activation (WorkspaceController::
  //     activateActiveTab: selecting, opening and closing tabs, switching and deleting
  //     workspaces, leaving a single page), and after the factory whenever it had a view made,
  //     so that a view made for a tab that is not active (the split pane's) hands back.
  // Whatever the factory made last is current until the controller writes next.
  void setWebView(const std::shared_ptr<WebView>& view);

  const std::optional<URL>& pendingDeepLink() const { return pendingDeepLink_; }

  // Shows `url` in the current view, or keeps it until a view is attached (a newer link
  // replaces an older one).
  void open(const URL& url);
  // Switches the dashboard to a section: a section with a page of its own is loaded from the
  // service; any other key goes to the dashboard page, which switches by itself.
  void switchTab(std::string name);
  // The page path of a section key with a page of its own ("daytrade" gives
  // "/daytradesignals"); none for every other key. Exact, case-sensitive.
  static std::optional<std::string> dashboardPath(std::string_view key);

  // Titles every visible window of the title sink (the application gives it its main windows)
  // after the page title, cleaned; "Nimbaro" when nothing is left.
  void updateWindowTitles(const std::optional<std::string>& rawTitle);
  // The same after the current view's page as it is now: for a window shown over pages that
  // have loaded already, whose titles change no more.
  void retitleWindows();
  void setWindowTitleSink(WindowTitleSink sink) { titleSink_ = std::move(sink); }

  // Completions for script evaluations: hand a string result (as is, or upper-cased) to the
  // callback, anything else as none. Always called later on the main executor, never inside.
  static void deliverString(const std::optional<JSValue>& result,
                            const std::optional<std::string>& error,
                            std::function<void(std::optional<std::string>)> callback);
  static void deliverUppercased(const std::optional<JSValue>& result,
                                const std::optional<std::string>& error,
                                std::function<void(std::optional<std::string>)> callback);

  // The page script that switches the dashboard page to a section key (apostrophes are
  // expected to be removed already).
  static std::string sectionSwitchScript(const std::string& key);

 private:
  void attach();

  std::weak_ptr<WebView> webView_;
  std::optional<URL> pendingDeepLink_;
  Subscription activeWebViewTitleObserver_;
  WindowTitleSink titleSink_;
  // Lets queued title updates notice that this state is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace nb
