#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/URL.hpp"
#include "platform/foundation/WebOrigin.hpp"

namespace nb {

class PageLoadFailure;
class WebProcessRecovery;
class WebView;

// The maker of every dashboard web view, and the single-page dashboard shown when workspaces
// are off. Every view it makes shares the persistent website data, the desktop content mode,
// the injected bridge script with its message handler, the coordinator as delegate and the
// application's user agent; it becomes the shared web state's current view and its
// coordinator listens for the device token.
class WebViewContainer {
 public:
  class Coordinator;
  class WeakScriptMessageHandler;

  struct MadeWebView {
    std::shared_ptr<WebView> webView;
    std::shared_ptr<Coordinator> coordinator;
  };

  // The user agent of every web view of the application, pop-outs included. The service's
  // pages recognise the application by its last word.
  static constexpr std::string_view userAgent =
      "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15 (KHTML, like Gecko) "
      "Version/17.0 Safari/605.1.15 NimbaroMac/1.0";
  // Whether the application's web views (pop-outs included) turn on the engine's swipe between
  // history entries. Off: WebKitGTK's swipe keeps a picture of the whole view for every history
  // entry (each navigation, each history.pushState) in this process, about 6 MB for a
  // 1600x900 view, with no bound the application can set, and draws it on the main thread at
  // each entry. Back and forward stay on the keys and the menu.
  static constexpr bool backForwardSwipe = false;
  // The page reaches the application as window.webkit.messageHandlers.nbMacBridge.
  static constexpr std::string_view messageHandlerName = "nbMacBridge";
  // The bundle identifier's placeholder in the bridge script, quotes included.
  static constexpr std::string_view bundleIdentifierPlaceholder = "\"__NB_BUNDLE_IDENTIFIER__\"";
  // The build's version's placeholder there, quotes included.
  static constexpr std::string_view appVersionPlaceholder = "\"__NB_APP_VERSION__\"";

  WebViewContainer() = delete;

  // The page side of the bridge, with the bundle identifier filled in.
  static std::string bridgeScript();

  // The hosts that stay inside the application's web views, in the order they are compared:
  // the build settings' list, whose first entry is the service host.
  static const std::vector<std::string>& inAppHosts();
  // The in-app host rule: the URL's host, lower-cased, equals an entry or ends with "." and
  // the entry. A URL without a host is not in-app.
  static bool isInAppHost(const URL& url);
  // The same rule for a bare host name (from a security origin).
  static bool isInAppHostName(std::string_view host);
  static bool isInAppHostName(std::string_view host, const std::vector<std::string>& hosts);

  // The origins that speak for the user: they alone may hand the session token to the
  // application, ask it to open an address in the browser and get the camera and microphone.
  // The origin of the service base URL (scheme, host and port), and the service's second
  // domain over https. The base URL's origin counts only over https, or over plain http on a
  // loopback host (the local service): a page on plain http elsewhere could be anyone's.
  static std::vector<WebOrigin> serviceOrigins();
  // True when `origin` (as a frame reports it: "https://nimbaro.app", "null") is one of
  // serviceOrigins().
  static bool isServiceOrigin(std::string_view origin);
  static bool isServiceOrigin(const WebOrigin& origin);

  // Makes a dashboard web view with `coordinator` (a new one when null) as its delegate,
  // starts loading `url` when given (60-second time-out), makes it the shared web state's
  // current view — so a pending deep link loads after the start page — and registers the
  // coordinator's device-token observer. A coordinator goes through here at most once.
  static MadeWebView makeWebView(const std::optional<URL>& url,
                                 std::shared_ptr<Coordinator> coordinator = nullptr);
  static std::shared_ptr<Coordinator> makeCoordinator();
  // What a view made here does when its web process ends (its coordinator's); null for a
  // view made elsewhere.
  static std::shared_ptr<WebProcessRecovery> processRecovery(const WebView& view);
  // What a view made here does when its page cannot be loaded; null for a view made
  // elsewhere.
  static std::shared_ptr<PageLoadFailure> loadFailure(const WebView& view);
  // The single-page container's view: the service base URL followed by "/".
  static std::shared_ptr<WebView> makeView(const std::shared_ptr<Coordinator>& coordinator);
};

}  // namespace nb
