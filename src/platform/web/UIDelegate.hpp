#pragma once

#include <memory>

#include "platform/web/MediaCaptureRequest.hpp"
#include "platform/web/NavigationAction.hpp"
#include "platform/web/WindowFeatures.hpp"

namespace nb {

class WebView;

// Windows and permissions a page asks for. Main thread, synchronous, answered by the return
// value. Pages never get alert/confirm/prompt panels or file choosers from a web view: those
// requests are dismissed (alert returns, confirm gives false, prompt gives null).
class UIDelegate {
 public:
  virtual ~UIDelegate() = default;

  // The page asks for a new window (window.open, target="_blank"). Return a view made with
  // opener.makeRelatedWebView() — the engine loads the new window's content into it — or
  // nullptr to refuse. Any other view is refused (the engine can only open a window into a
  // view that shares the opener's process).
  //
  // The engine keeps no reference to the returned view: keep it (a pop-up window's owner)
  // for as long as the window should live. The requested geometry is not known yet when the
  // engine asks: it arrives with webViewReadyToShow, on the returned view's UI delegate. Set
  // that delegate here.
  virtual std::shared_ptr<WebView> createWebView(WebView& opener, const NavigationAction& action) {
    (void)opener;
    (void)action;
    return nullptr;
  }
  // A view returned by createWebView is ready to be shown, with the window features the page
  // asked for. Called on the new view's own UI delegate.
  virtual void webViewReadyToShow(WebView& webView, const WindowFeatures& features) {
    (void)webView;
    (void)features;
  }
  // The page called window.close(). The view is not closed by itself.
  virtual void webViewDidClose(WebView& webView) { (void)webView; }

  // The page asks for camera and/or microphone. The user is not asked by the view.
  virtual PermissionDecision decideMediaCapturePermission(WebView& webView,
                                                          const MediaCaptureRequest& request) {
    (void)webView;
    (void)request;
    return PermissionDecision::deny;
  }
};

}  // namespace nb
