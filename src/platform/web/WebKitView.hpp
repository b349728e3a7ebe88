#pragma once

#include <memory>

#include "platform/web/WebView.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace Gtk {
class Widget;
}

namespace nb {

// The web view on WebKitGTK 6.0. Views and other GTK-side code get its widget here; everything
// else uses the WebView interface.
//
// Engine notes: the per-request time-out is a timer of the view (the engine has none);
// script messages pass through ScriptMessageRelay to learn their frame; media-capture
// requests are judged by the view's main-frame origin (the engine does not name the frame); a
// popup made by makeRelatedWebView shares its opener's settings, so a user agent set on one
// applies to both.
class WebKitView final : public WebView {
 public:
  static std::shared_ptr<WebKitView> make(std::shared_ptr<WebViewConfiguration> configuration);
  ~WebKitView() override;

  // The widget to place in a window. It stays owned by the view; a container adds its own
  // reference while it holds it.
  Gtk::Widget& widget();
  // The widget of any engine view; throws std::invalid_argument for a view of another kind
  // (a FakeWebView).
  static Gtk::Widget& widget(WebView& view);
  ::WebKitWebView* engineView() const;

  // MARK: WebView
  std::shared_ptr<WebViewConfiguration> configuration() const override;
  void load(const WebLoadRequest& request) override;
  void loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) override;
  void reload() override;
  void stopLoading() override;
  void goBack() override;
  void goForward() override;
  std::optional<URL> url() const override;
  std::optional<std::string> title() const override;
  bool isLoading() const override;
  bool canGoBack() const override;
  bool canGoForward() const override;
  void setCustomUserAgent(std::optional<std::string> userAgent) override;
  std::optional<std::string> customUserAgent() const override;
  std::string userAgent() const override;
  void setMagnification(double magnification) override;
  double magnification() const override;
  void setAllowsBackForwardNavigationGestures(bool allow) override;
  bool allowsBackForwardNavigationGestures() const override;
  void evaluateJavaScript(const std::string& script, EvaluationCompletion completion = {}) override;
  void callAsyncJavaScript(const std::string& body, const nlohmann::json& arguments,
                           EvaluationCompletion completion = {}) override;
  std::shared_ptr<WebView> makeRelatedWebView() override;

  struct Impl;

 private:
  struct Token {};

 public:
  WebKitView(Token, std::shared_ptr<WebViewConfiguration> configuration, WebKitView* relatedTo);

 private:
  void connectSignals();
  friend struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
