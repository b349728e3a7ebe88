/*
 * Builds and configures the dashboard web views, and answers the host and origin questions that
 * decide what stays in-app and which frames speak for the user. makeWebView wires one coordinator
 * as navigation delegate, UI delegate and weakly held message handler, and attaches process
 * recovery and load-failure handling. It then starts the load, and only after that hands the view
 * to the web state when the coordinator's environment has one. processRecovery and loadFailure
 * find those objects again through the view's navigation delegate.
 */
#include "Nimbaro/web/WebViewContainer.hpp"

#include <algorithm>
#include <utility>

#include <NimbaroResources.hpp>

#include "Nimbaro/web/Coordinator.hpp"
#include "Nimbaro/web/PageLoadFailure.hpp"
#include "Nimbaro/web/PageScript.hpp"
#include "Nimbaro/web/WeakScriptMessageHandler.hpp"
#include "Nimbaro/web/WebProcessRecovery.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/net/NetworkAvailability.hpp"
#include "platform/web/UserScript.hpp"
#include "platform/web/WebLoadRequest.hpp"
#include "platform/web/WebView.hpp"
#include "platform/web/WebViewConfiguration.hpp"

namespace nb {

std::string WebViewContainer::bridgeScript() {
  std::string script(resources::BridgeScript);
  // Only the first occurrence of each placeholder is replaced. Because the placeholder includes
  // its quotes, the quoted literal takes their place and the script stays valid.
  const auto fill = [&](std::string_view placeholder, const std::string& value) {
    const auto at = script.find(placeholder);
    if (at != std::string::npos)
      script.replace(at, placeholder.size(), pageScript::stringLiteral(value));
  };
  fill(bundleIdentifierPlaceholder, Bundle::main().bundleIdentifier());
  fill(appVersionPlaceholder, Bundle::main().settings().shortVersion);
  return script;
}

const std::vector<std::string>& WebViewContainer::inAppHosts() {
  return Bundle::main().inAppHosts();
}

bool WebViewContainer::isInAppHost(const URL& url) {
  auto host = url.host();
  if (!host) return false;
  return isInAppHostName(*host);
}

bool WebViewContainer::isInAppHostName(std::string_view host) {
  return isInAppHostName(host, inAppHosts());
}

bool WebViewContainer::isInAppHostName(std::string_view host,
                                       const std::vector<std::string>& hosts) {
  if (host.empty()) return false;
  const std::string lower = text::lowercased(host);
  for (const auto& entry : hosts) {
    // An empty entry is skipped, since "." plus nothing would match any host ending in a dot.
    if (entry.empty()) continue;
    const std::string e = text::lowercased(entry);
    // Example: with the entry "nimbaro.app", "App.Nimbaro.app" and "x.nimbaro.app" match, but
    // "othernimbaro.app" does not, because the suffix must start with a dot.
    if (lower == e || text::endsWith(lower, "." + e)) return true;
  }
  return false;
}

std::vector<WebOrigin> WebViewContainer::serviceOrigins() {
  std::vector<WebOrigin> origins;
  if (auto base = Bundle::main().serviceBaseURL()) {
    if (auto origin = WebOrigin::of(*base);
        origin &&
        (origin->scheme == "https" || (origin->scheme == "http" && origin->isLoopback()))) {
      origins.push_back(std::move(*origin));
    }
  }
  const auto& hosts = inAppHosts();
  // The second in-app host is always taken as https on port 443, whatever the base URL's scheme.
  if (hosts.size() > 1 && !hosts[1].empty()) {
    origins.push_back(WebOrigin{"https", text::lowercased(hosts[1]), 443});
  }
  return origins;
}

bool WebViewContainer::isServiceOrigin(std::string_view origin) {
  auto parsed = WebOrigin::parse(origin);
  return parsed && isServiceOrigin(*parsed);
}

bool WebViewContainer::isServiceOrigin(const WebOrigin& origin) {
  const auto origins = serviceOrigins();
  return std::find(origins.begin(), origins.end(), origin) != origins.end();
}

std::shared_ptr<WebViewContainer::Coordinator> WebViewContainer::makeCoordinator() {
  return std::make_shared<Coordinator>();
}

WebViewContainer::MadeWebView WebViewContainer::makeWebView(
    const std::optional<URL>& url, std::shared_ptr<Coordinator> coordinator) {
  // A null coordinator is replaced here, so every view made here has one.
  if (!coordinator) coordinator = makeCoordinator();

  auto configuration = WebViewConfiguration::make();
  configuration->websiteDataStore = WebsiteDataStore::defaultDataStore();
  configuration->preferredContentMode = WebViewConfiguration::ContentMode::desktop;
  configuration->elementFullscreenEnabled = true;
  configuration->userContentController->addUserScript(
      UserScript{bridgeScript(), UserScript::InjectionTime::atDocumentStart, true});
  // Wrapped weakly: the controller keeps its handlers, and a strong coordinator here would be kept
  // alive by its own view's configuration.
  configuration->userContentController->addScriptMessageHandler(
      std::make_shared<WeakScriptMessageHandler>(coordinator), std::string(messageHandlerName));

  auto webView = WebView::make(configuration);
  webView->setNavigationDelegate(coordinator);
  webView->setUIDelegate(coordinator);
  webView->setAllowsBackForwardNavigationGestures(backForwardSwipe);
  webView->setCustomUserAgent(std::string(userAgent));

  // A page whose process ends reloads once, or asks the user to reload it.
  coordinator->processRecovery = std::make_shared<WebProcessRecovery>(webView);
  // A page that cannot be loaded says why in its tab, and loads again with the network.
  coordinator->loadFailure =
      std::make_shared<PageLoadFailure>(webView, &NetworkAvailability::shared().changed);

  // Without a URL the view is made empty and nothing loads.
  if (url) webView->load(WebLoadRequest(*url));

  // After the first load has started, so that a deep link held pending wins.
  if (WebState* state = coordinator->environment().webState) state->setWebView(webView);

  coordinator->observeDeviceToken();
  return {std::move(webView), std::move(coordinator)};
}

std::shared_ptr<WebProcessRecovery> WebViewContainer::processRecovery(const WebView& view) {
  // Null when the view's navigation delegate is not a Coordinator; the watches check also rejects
  // a recovery that belongs to a different view.
  auto coordinator = std::dynamic_pointer_cast<Coordinator>(view.navigationDelegate());
  if (!coordinator || !coordinator->processRecovery ||
      !coordinator->processRecovery->watches(view)) {
    return nullptr;
  }
  return coordinator->processRecovery;
}

std::shared_ptr<PageLoadFailure> WebViewContainer::loadFailure(const WebView& view) {
  auto coordinator = std::dynamic_pointer_cast<Coordinator>(view.navigationDelegate());
  if (!coordinator || !coordinator->loadFailure || !coordinator->loadFailure->watches(view)) {
    return nullptr;
  }
  return coordinator->loadFailure;
}

std::shared_ptr<WebView> WebViewContainer::makeView(
    const std::shared_ptr<Coordinator>& coordinator) {
  auto start = URL::parse(Bundle::main().serviceBaseURLString() + "/");
  return makeWebView(start, coordinator).webView;
}

}  // namespace nb
