#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/async/Task.hpp"
#include "platform/foundation/Published.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/web/JSValue.hpp"
#include "platform/web/UserActivation.hpp"
#include "platform/web/WebLoadRequest.hpp"
#include "platform/web/WebViewConfiguration.hpp"

namespace nb {

class NavigationDelegate;
class UIDelegate;

// A web view: one page with its history, scripts and delegates. This header knows no toolkit;
// the engine's view (WebKitView, on WebKitGTK) and FakeWebView (unit tests) implement it.
// The widget to put in a window comes from WebKitView::widget(WebView&).
//
// Main thread only. Completions and observers are called on the main thread, never inside the
// call that started the work. Script message handlers live in the configuration's
// UserContentController; each message carries its sending frame's origin (see there for how
// that origin is established on this engine). Views are held by std::shared_ptr; whoever makes one
// owns it, others keep std::weak_ptr.
class WebView : public std::enable_shared_from_this<WebView> {
 public:
  // result: the script's value; none exactly when error is set (its message).
  using EvaluationCompletion =
      std::function<void(std::optional<JSValue> result, std::optional<std::string> error)>;
  using Factory = std::function<std::shared_ptr<WebView>(std::shared_ptr<WebViewConfiguration>)>;

  // A new, blank view with that configuration (a default one when null). Made by the engine,
  // or by the factory a test installed with ScopedFactory.
  static std::shared_ptr<WebView> make(std::shared_ptr<WebViewConfiguration> configuration = {});

  // Replaces make()'s factory while it lives (tests: views become FakeWebViews).
  class ScopedFactory {
   public:
    explicit ScopedFactory(Factory factory);
    ~ScopedFactory();
    ScopedFactory(const ScopedFactory&) = delete;
    ScopedFactory& operator=(const ScopedFactory&) = delete;

   private:
    Factory previous_;
  };

  virtual ~WebView() = default;
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // The configuration this view was made with (a popup shares its opener's).
  virtual std::shared_ptr<WebViewConfiguration> configuration() const = 0;

  // MARK: Loading

  // Starts loading a page, replacing any load under way. url() names the request at once.
  // The request's time-out limits the wait until the page commits: the engine has no time-out
  // of its own per request, so the view stops the load itself and reports
  // didFailNavigation(WebError::Kind::timedOut).
  virtual void load(const WebLoadRequest& request) = 0;
  // Shows HTML text as if loaded from baseURL (none: about:blank).
  virtual void loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) = 0;
  virtual void reload() = 0;
  virtual void stopLoading() = 0;
  virtual void goBack() = 0;
  virtual void goForward() = 0;

  // The main frame's current address (the committed page, or the one being loaded).
  virtual std::optional<URL> url() const = 0;
  // The page's <title>; none while the page has no title.
  virtual std::optional<std::string> title() const = 0;
  virtual bool isLoading() const = 0;
  virtual bool canGoBack() const = 0;
  virtual bool canGoForward() const = 0;

  // Observers of later changes (not the current value). Dropping the subscription stops them.
  [[nodiscard]] Subscription observeURL(std::function<void(const std::optional<URL>&)> handler);
  [[nodiscard]] Subscription observeTitle(
      std::function<void(const std::optional<std::string>&)> handler);
  [[nodiscard]] Subscription observeLoading(std::function<void(const bool&)> handler);
  // canGoBack() or canGoForward() may have changed.
  [[nodiscard]] Subscription observeBackForwardList(std::function<void()> handler);

  // MARK: Appearance and behaviour

  // Replaces the engine's user agent text for every request of this view; none restores the
  // engine's own.
  virtual void setCustomUserAgent(std::optional<std::string> userAgent) = 0;
  virtual std::optional<std::string> customUserAgent() const = 0;
  // The text the view actually sends (the custom one when set).
  virtual std::string userAgent() const = 0;
  // Page zoom; 1 is 100 %. Pinch-zoom on a touchpad is always available on this engine.
  virtual void setMagnification(double magnification) = 0;
  virtual double magnification() const = 0;
  // Swiping back and forward through history with the touchpad.
  virtual void setAllowsBackForwardNavigationGestures(bool allow) = 0;
  virtual bool allowsBackForwardNavigationGestures() const = 0;

  // MARK: Scripts

  // Runs a script in the main frame's page world. Without a completion the result and any
  // error are dropped (fire and forget).
  virtual void evaluateJavaScript(const std::string& script,
                                  EvaluationCompletion completion = {}) = 0;
  // Runs `body` as the body of an async function whose parameters are the members of
  // `arguments` (a JSON object; names must be plain identifiers) and waits for the promise it
  // returns: the completion gets the promise's value, or its rejection as the error. A body
  // that returns a plain value answers at once.
  virtual void callAsyncJavaScript(const std::string& body, const nlohmann::json& arguments,
                                   EvaluationCompletion completion = {}) = 0;
  // Task forms of the two above; an error throws JavaScriptError. Cancelling the awaiting task
  // does not stop the script (it runs to its end in the page); the result is dropped.
  Task<JSValue> evaluate(std::string script);
  Task<JSValue> callAsync(std::string body, nlohmann::json arguments);
  Task<JSValue> callAsync(std::string body) {
    return callAsync(std::move(body), nlohmann::json::object());
  }

  // MARK: Delegates and windows

  // Delegates are not owned (the engine's delegates are weak); an expired one counts as none.
  void setNavigationDelegate(std::weak_ptr<NavigationDelegate> delegate) {
    navigationDelegate_ = std::move(delegate);
  }
  std::shared_ptr<NavigationDelegate> navigationDelegate() const {
    return navigationDelegate_.lock();
  }
  void setUIDelegate(std::weak_ptr<UIDelegate> delegate) { uiDelegate_ = std::move(delegate); }
  std::shared_ptr<UIDelegate> uiDelegate() const { return uiDelegate_.lock(); }

  // A blank view sharing this view's configuration, website data and web process, as a page's
  // new window needs (see UIDelegate::createWebView). It has no delegates of its own yet.
  virtual std::shared_ptr<WebView> makeRelatedWebView() = 0;

  // MARK: The user's actions

  // The clicks and key presses the user made in this view (on the main executor's clock).
  UserActivation& userActivation() { return userActivation_; }
  const UserActivation& userActivation() const { return userActivation_; }

 protected:
  WebView() = default;

  // For implementations: the user clicked or pressed a key in the view.
  void noteUserInput() { userActivation_.note(mainExecutor().now()); }

  // For implementations: tell the observers.
  void notifyURLChanged(const std::optional<URL>& url) { urlChanged_.emit(url); }
  void notifyTitleChanged(const std::optional<std::string>& title) { titleChanged_.emit(title); }
  void notifyLoadingChanged(bool loading) { loadingChanged_.emit(loading); }
  void notifyBackForwardListChanged() { backForwardChanged_.emit(); }

 private:
  std::weak_ptr<NavigationDelegate> navigationDelegate_;
  std::weak_ptr<UIDelegate> uiDelegate_;
  Signal<std::optional<URL>> urlChanged_;
  Signal<std::optional<std::string>> titleChanged_;
  Signal<bool> loadingChanged_;
  Signal<> backForwardChanged_;
  UserActivation userActivation_;
};

}  // namespace nb
