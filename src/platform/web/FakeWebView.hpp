#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/web/Download.hpp"
#include "platform/web/MediaCaptureRequest.hpp"
#include "platform/web/NavigationAction.hpp"
#include "platform/web/NavigationPolicy.hpp"
#include "platform/web/NavigationResponse.hpp"
#include "platform/web/WebError.hpp"
#include "platform/web/WebProcessTermination.hpp"
#include "platform/web/WebView.hpp"
#include "platform/web/WindowFeatures.hpp"

namespace nb {

class FakeDownload;

// A WebView for unit tests: no engine, no display. It records what the code under test asks
// of it and lets the test play the page's and the engine's part.
//
// Script answers go through the main executor (post), like the engine's: run the test's
// ManualExecutor (runUntilIdle) to deliver them. Observers and delegates are called at once,
// inside the test's call.
class FakeWebView : public WebView {
 public:
  // One script evaluation the code under test started.
  struct Evaluation {
    std::string script;                       // the script, or the async function's body
    std::optional<nlohmann::json> arguments;  // set for callAsyncJavaScript
    bool hasCompletion = false;               // false: fire and forget
    bool answered = false;
  };
  // What the page answers: a value, or an error message.
  struct Answer {
    std::optional<JSValue> value;
    std::optional<std::string> error;
    static Answer result(JSValue v) { return {std::move(v), std::nullopt}; }
    static Answer failure(std::string message) { return {std::nullopt, std::move(message)}; }
  };
  using Responder = std::function<std::optional<Answer>(const Evaluation&)>;

  static std::shared_ptr<FakeWebView> make(
      std::shared_ptr<WebViewConfiguration> configuration = {});
  // A WebView::Factory making FakeWebViews and remembering each in `made` (for ScopedFactory).
  static WebView::Factory factory(std::shared_ptr<std::vector<std::shared_ptr<FakeWebView>>> made);

  explicit FakeWebView(std::shared_ptr<WebViewConfiguration> configuration);
  ~FakeWebView() override;

  // MARK: WebView
  std::shared_ptr<WebViewConfiguration> configuration() const override { return configuration_; }
  void load(const WebLoadRequest& request) override;
  void loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) override;
  void reload() override { ++reloadCount; }
  void stopLoading() override;
  void goBack() override;
  void goForward() override;
  std::optional<URL> url() const override { return url_; }
  std::optional<std::string> title() const override { return title_; }
  bool isLoading() const override { return loading_; }
  bool canGoBack() const override { return canGoBack_; }
  bool canGoForward() const override { return canGoForward_; }
  void setCustomUserAgent(std::optional<std::string> userAgent) override {
    customUserAgent_ = std::move(userAgent);
  }
  std::optional<std::string> customUserAgent() const override { return customUserAgent_; }
  std::string userAgent() const override;
  void setMagnification(double m) override { magnification_ = m; }
  double magnification() const override { return magnification_; }
  void setAllowsBackForwardNavigationGestures(bool allow) override { gestures_ = allow; }
  bool allowsBackForwardNavigationGestures() const override { return gestures_; }
  void evaluateJavaScript(const std::string& script, EvaluationCompletion completion = {}) override;
  void callAsyncJavaScript(const std::string& body, const nlohmann::json& arguments,
                           EvaluationCompletion completion = {}) override;
  std::shared_ptr<WebView> makeRelatedWebView() override;

  // MARK: What was asked

  std::vector<WebLoadRequest> loads;    // every load(), in order
  std::vector<std::string> loadedHTML;  // every loadHTMLString()
  int reloadCount = 0;
  int stopCount = 0;
  int backCount = 0;
  int forwardCount = 0;
  std::vector<Evaluation> evaluations;                     // every evaluation, in order
  std::vector<std::shared_ptr<FakeWebView>> relatedViews;  // made by makeRelatedWebView()
  // The scripts of `evaluations`, in order.
  std::vector<std::string> evaluatedScripts() const;

  // MARK: Answering scripts

  // Called for each new evaluation; an answer is delivered (posted) at once, none leaves the
  // evaluation pending for answer(). Without a responder every evaluation stays pending.
  void setResponder(Responder responder) { responder_ = std::move(responder); }
  // Answers pending evaluation `index` (of `evaluations`); posted like the engine's answer.
  // Throws std::out_of_range for an unknown index and std::logic_error when already answered.
  void answer(std::size_t index, Answer answer);
  // Answers the oldest pending evaluation. Throws std::logic_error when none is pending.
  void answerNext(Answer answer);
  std::size_t pendingEvaluationCount() const;

  // MARK: Playing the page and the engine

  // Change what the page shows and tell the observers (only when the value changes).
  void setURL(std::optional<URL> url);
  void setTitle(std::optional<std::string> title);
  void setLoading(bool loading);
  void setBackForward(bool canGoBack, bool canGoForward);

  // Ask the navigation delegate, as the engine would; without a delegate, its defaults.
  NavigationActionPolicy decideNavigationAction(const NavigationAction& action);
  NavigationResponsePolicy decideNavigationResponse(const NavigationResponse& response);
  // The main frame commits `url` and finishes: URL and title observers, then the delegate's
  // commit and finish calls, loading off.
  void finishNavigation(std::optional<URL> url = std::nullopt);
  void failNavigation(const WebError& error);
  // The page's web process ends: the delegate's webContentProcessDidTerminate.
  void terminateWebProcess(WebProcessTermination reason = WebProcessTermination::crashed);

  // The user clicks or presses a key in the view, now.
  void simulateUserInput() { noteUserInput(); }
  // A new-window request to the UI delegate; the result is what the delegate returned.
  std::shared_ptr<WebView> requestNewWindow(const NavigationAction& action);
  // ready-to-show for a view returned by requestNewWindow, with the page's features.
  static void readyToShow(WebView& popup, const WindowFeatures& features);
  void requestClose();
  PermissionDecision requestMediaCapture(const MediaCaptureRequest& request);

  // A page posting to window.webkit.messageHandlers.<name> from a frame of that origin
  // ("https://host[:port]"; "null" for an opaque one).
  void postScriptMessage(const std::string& name, nlohmann::json body,
                         const std::string& frameOrigin, bool isMainFrame = true);

  // A navigation became a download: the delegate's navigationDidBecomeDownload, then the
  // download's own delegate is asked for a destination. Finish or fail it through the result.
  std::shared_ptr<FakeDownload> startDownload(
      std::optional<URL> url, std::string suggestedFilename,
      std::string mimeType = "application/octet-stream",
      std::optional<std::uint64_t> expectedContentLength = std::nullopt);

 private:
  void record(Evaluation evaluation, EvaluationCompletion completion);
  void deliver(std::size_t index, Answer answer);

  std::shared_ptr<WebViewConfiguration> configuration_;
  std::optional<URL> url_;
  std::optional<std::string> title_;
  bool loading_ = false;
  bool canGoBack_ = false;
  bool canGoForward_ = false;
  std::optional<std::string> customUserAgent_;
  double magnification_ = 1.0;
  bool gestures_ = false;
  Responder responder_;
  std::vector<EvaluationCompletion> completions_;  // parallel to evaluations
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A download started by FakeWebView::startDownload.
class FakeDownload : public Download {
 public:
  FakeDownload(std::weak_ptr<WebView> view, std::optional<URL> url, NavigationResponse response);

  std::optional<URL> url() const override { return url_; }
  std::optional<NavigationResponse> response() const override { return response_; }
  std::optional<std::string> destination() const override { return destination_; }
  std::shared_ptr<WebView> webView() const override { return view_.lock(); }
  void setDelegate(std::weak_ptr<DownloadDelegate> delegate) override {
    delegate_ = std::move(delegate);
  }
  std::shared_ptr<DownloadDelegate> delegate() const override { return delegate_.lock(); }
  std::uint64_t receivedBytes() const override { return received_; }
  void cancel() override;

  // `bytes` more arrive: the delegate's downloadDidReceiveData.
  void receive(std::uint64_t bytes);
  // Asks the delegate for a destination (done by startDownload); none cancels (fails).
  void decide(const std::string& suggestedFilename);
  // The transfer completes / fails: the delegate hears of it once; later calls do nothing.
  void finish();
  void fail(WebError error);
  bool isCancelled() const { return cancelled_; }
  bool isEnded() const { return ended_; }

 private:
  std::weak_ptr<WebView> view_;
  std::optional<URL> url_;
  NavigationResponse response_;
  std::optional<std::string> destination_;
  std::weak_ptr<DownloadDelegate> delegate_;
  std::uint64_t received_ = 0;
  bool cancelled_ = false;
  bool ended_ = false;
};

}  // namespace nb
