#pragma once

#include <memory>

#include "platform/web/NavigationAction.hpp"
#include "platform/web/NavigationPolicy.hpp"
#include "platform/web/NavigationResponse.hpp"
#include "platform/web/WebError.hpp"
#include "platform/web/WebProcessTermination.hpp"

namespace nb {

class Download;
class WebView;

// Decides where a web view may go and follows its page loads. Every call arrives on the main
// thread, synchronously inside the engine's own event; decisions are answered by the return
// value. The defaults are what a view without a delegate does.
class NavigationDelegate {
 public:
  virtual ~NavigationDelegate() = default;

  // Every navigation of the main frame or a sub-frame, except requests for a new window,
  // which go to UIDelegate::createWebView.
  virtual NavigationActionPolicy decidePolicyForNavigationAction(WebView& webView,
                                                                 const NavigationAction& action) {
    (void)webView;
    return action.shouldPerformDownload ? NavigationActionPolicy::download
                                        : NavigationActionPolicy::allow;
  }
  // Every response of a main-frame or sub-frame page.
  virtual NavigationResponsePolicy decidePolicyForNavigationResponse(
      WebView& webView, const NavigationResponse& response) {
    (void)webView;
    return response.canShowMIMEType ? NavigationResponsePolicy::allow
                                    : NavigationResponsePolicy::download;
  }

  // A main-frame load started (before the server answered).
  virtual void didStartProvisionalNavigation(WebView& webView) { (void)webView; }
  // The main frame's new page began to arrive; url() now names it.
  virtual void didCommitNavigation(WebView& webView) { (void)webView; }
  // The main frame's page finished loading.
  virtual void didFinishNavigation(WebView& webView) { (void)webView; }
  // The main frame's load failed, before or after committing (time-outs included).
  virtual void didFailNavigation(WebView& webView, const WebError& error) {
    (void)webView;
    (void)error;
  }
  // Asked right after didFailNavigation: true when the application shows that failure itself,
  // so that the engine loads no error page of its own into the view.
  virtual bool showsLoadFailure(WebView& webView, const WebError& error) {
    (void)webView;
    (void)error;
    return false;
  }

  // The view's web content process ended (it crashed, was killed or ran out of memory): the
  // view keeps its last frame and answers nothing until it loads a page again.
  virtual void webContentProcessDidTerminate(WebView& webView, WebProcessTermination reason) {
    (void)webView;
    (void)reason;
  }

  // A navigation action or response answered "download" (or the engine chose to download)
  // became this download. Set its delegate here to decide its destination.
  virtual void navigationDidBecomeDownload(WebView& webView,
                                           const std::shared_ptr<Download>& download) {
    (void)webView;
    (void)download;
  }
};

}  // namespace nb
