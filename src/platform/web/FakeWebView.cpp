/*
 * Implements the WebView interface without an engine. Each request is recorded in public fields,
 * and the test drives the page's and the engine's side. Evaluations are appended to evaluations,
 * and their completions go to completions_ at the same index. record, answer and answerNext all
 * funnel into deliver, which posts the completion to the main executor. Page-state setters notify
 * observers only when the value changes, except setBackForward, which always notifies.
 * FakeDownload runs decide, any number of receive calls, then one finish or fail; after that,
 * decide, receive, cancel, finish and fail do nothing.
 */
#include "platform/web/FakeWebView.hpp"

#include <stdexcept>

#include "platform/async/Executor.hpp"
#include "platform/web/DownloadDelegate.hpp"
#include "platform/web/NavigationDelegate.hpp"
#include "platform/web/UIDelegate.hpp"

namespace nb {

namespace {

std::optional<std::string> hostOfOrigin(const std::string& origin) {
  auto url = URL::parse(origin);
  if (!url) return std::nullopt;
  auto host = url->host();
  if (!host || host->empty()) return std::nullopt;
  std::string lower = *host;
  // The cast to unsigned char keeps std::tolower defined for bytes above 127.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

}  // namespace

std::shared_ptr<FakeWebView> FakeWebView::make(
    std::shared_ptr<WebViewConfiguration> configuration) {
  return std::make_shared<FakeWebView>(std::move(configuration));
}

WebView::Factory FakeWebView::factory(
    std::shared_ptr<std::vector<std::shared_ptr<FakeWebView>>> made) {
  return [made](std::shared_ptr<WebViewConfiguration> configuration) -> std::shared_ptr<WebView> {
    auto view = FakeWebView::make(std::move(configuration));
    // made may be null; the views are then returned but not remembered.
    if (made) made->push_back(view);
    return view;
  };
}

// A null configuration is replaced here, so configuration_ is never null; postScriptMessage
// dereferences it.
FakeWebView::FakeWebView(std::shared_ptr<WebViewConfiguration> configuration)
    : configuration_(configuration ? std::move(configuration) : WebViewConfiguration::make()) {}

FakeWebView::~FakeWebView() {
  *alive_ = false;
}

void FakeWebView::load(const WebLoadRequest& request) {
  loads.push_back(request);
  // The setters notify only on change, so two loads in a row report loading once, and loading the
  // same URL again reports no URL change.
  setLoading(true);
  setURL(request.url);
}

void FakeWebView::loadHTMLString(const std::string& html, const std::optional<URL>& baseURL) {
  loadedHTML.push_back(html);
  setLoading(true);
  // Without a base URL, the view reports about:blank.
  setURL(baseURL ? baseURL : URL::parse("about:blank"));
}

void FakeWebView::stopLoading() {
  // Every call is counted, but observers hear of it only if the view was loading.
  ++stopCount;
  setLoading(false);
}

void FakeWebView::goBack() {
  // This counts only while setBackForward has allowed it, and it leaves both flags unchanged.
  if (canGoBack_) ++backCount;
}

void FakeWebView::goForward() {
  if (canGoForward_) ++forwardCount;
}

std::string FakeWebView::userAgent() const {
  return customUserAgent_.value_or("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15");
}

void FakeWebView::evaluateJavaScript(const std::string& script, EvaluationCompletion completion) {
  Evaluation e;
  e.script = script;
  e.hasCompletion = static_cast<bool>(completion);
  record(std::move(e), std::move(completion));
}

void FakeWebView::callAsyncJavaScript(const std::string& body, const nlohmann::json& arguments,
                                      EvaluationCompletion completion) {
  Evaluation e;
  e.script = body;
  e.arguments = arguments;
  e.hasCompletion = static_cast<bool>(completion);
  record(std::move(e), std::move(completion));
}

// The two vectors grow together, so an evaluation and its completion share one index.
void FakeWebView::record(Evaluation evaluation, EvaluationCompletion completion) {
  evaluations.push_back(std::move(evaluation));
  completions_.push_back(std::move(completion));
  if (!responder_) return;
  auto index = evaluations.size() - 1;
  // The responder sees the evaluation already in place at index. Returning none leaves it pending
  // for answer or answerNext.
  if (auto answer = responder_(evaluations[index])) deliver(index, std::move(*answer));
}

void FakeWebView::answer(std::size_t index, Answer answer) {
  if (index >= evaluations.size()) throw std::out_of_range("no such evaluation");
  if (evaluations[index].answered) throw std::logic_error("evaluation already answered");
  deliver(index, std::move(answer));
}

// For example, if evaluation 0 is answered and 1 and 2 are pending, evaluation 1 gets the answer.
void FakeWebView::answerNext(Answer answer) {
  for (std::size_t i = 0; i < evaluations.size(); ++i) {
    if (!evaluations[i].answered) return deliver(i, std::move(answer));
  }
  throw std::logic_error("no evaluation is waiting for an answer");
}

// Fire-and-forget evaluations count as pending until they are answered, even though nothing is
// waiting on them.
std::size_t FakeWebView::pendingEvaluationCount() const {
  std::size_t n = 0;
  for (const auto& e : evaluations) n += e.answered ? 0 : 1;
  return n;
}

void FakeWebView::deliver(std::size_t index, Answer answer) {
  // The evaluation is marked answered even when it has no completion, so pendingEvaluationCount
  // drops either way.
  evaluations[index].answered = true;
  // The slot is emptied so the completion can never be called twice.
  auto completion = std::exchange(completions_[index], nullptr);
  if (!completion) return;
  if (!answer.value && !answer.error) answer.value = JSValue::undefined();
  // Like the engine, answers never arrive inside the call that asked.
  mainExecutor().post([completion = std::move(completion), answer = std::move(answer)] {
    // An error wins: if an answer carries both, the value is dropped.
    completion(answer.error ? std::nullopt : answer.value, answer.error);
  });
}

std::vector<std::string> FakeWebView::evaluatedScripts() const {
  std::vector<std::string> scripts;
  for (const auto& e : evaluations) scripts.push_back(e.script);
  return scripts;
}

std::shared_ptr<WebView> FakeWebView::makeRelatedWebView() {
  // The related view shares the same configuration object and copies the custom user agent.
  auto view = FakeWebView::make(configuration_);
  view->setCustomUserAgent(customUserAgent_);
  relatedViews.push_back(view);
  return view;
}

void FakeWebView::setURL(std::optional<URL> url) {
  if (url == url_) return;
  url_ = std::move(url);
  notifyURLChanged(url_);
}

void FakeWebView::setTitle(std::optional<std::string> title) {
  if (title == title_) return;
  title_ = std::move(title);
  notifyTitleChanged(title_);
}

void FakeWebView::setLoading(bool loading) {
  if (loading == loading_) return;
  loading_ = loading;
  notifyLoadingChanged(loading_);
}

void FakeWebView::setBackForward(bool canGoBack, bool canGoForward) {
  canGoBack_ = canGoBack;
  canGoForward_ = canGoForward;
  // This notifies even when neither flag changed.
  notifyBackForwardListChanged();
}

NavigationActionPolicy FakeWebView::decideNavigationAction(const NavigationAction& action) {
  auto delegate = navigationDelegate();
  // Without a delegate, a default-constructed NavigationDelegate gives the engine's default
  // policy.
  if (!delegate) return NavigationDelegate().decidePolicyForNavigationAction(*this, action);
  return delegate->decidePolicyForNavigationAction(*this, action);
}

NavigationResponsePolicy FakeWebView::decideNavigationResponse(const NavigationResponse& response) {
  auto delegate = navigationDelegate();
  if (!delegate) return NavigationDelegate().decidePolicyForNavigationResponse(*this, response);
  return delegate->decidePolicyForNavigationResponse(*this, response);
}

void FakeWebView::finishNavigation(std::optional<URL> url) {
  if (url) setURL(std::move(url));
  // The delegate is fetched again before each call, so one replaced or cleared during
  // didCommitNavigation is honoured. The order is URL change, commit, loading off, finish.
  if (auto d = navigationDelegate()) d->didCommitNavigation(*this);
  setLoading(false);
  if (auto d = navigationDelegate()) d->didFinishNavigation(*this);
}

void FakeWebView::failNavigation(const WebError& error) {
  setLoading(false);
  if (auto d = navigationDelegate()) d->didFailNavigation(*this, error);
}

void FakeWebView::terminateWebProcess(WebProcessTermination reason) {
  setLoading(false);
  if (auto d = navigationDelegate()) d->webContentProcessDidTerminate(*this, reason);
}

std::shared_ptr<WebView> FakeWebView::requestNewWindow(const NavigationAction& action) {
  auto delegate = uiDelegate();
  if (!delegate) return nullptr;
  return delegate->createWebView(*this, action);
}

void FakeWebView::readyToShow(WebView& popup, const WindowFeatures& features) {
  // This asks the popup's own UI delegate, not the opener's.
  if (auto d = popup.uiDelegate()) d->webViewReadyToShow(popup, features);
}

void FakeWebView::requestClose() {
  if (auto d = uiDelegate()) d->webViewDidClose(*this);
}

PermissionDecision FakeWebView::requestMediaCapture(const MediaCaptureRequest& request) {
  auto delegate = uiDelegate();
  // Without a UI delegate, capture is denied.
  if (!delegate) return PermissionDecision::deny;
  return delegate->decideMediaCapturePermission(*this, request);
}

void FakeWebView::postScriptMessage(const std::string& name, nlohmann::json body,
                                    const std::string& frameOrigin, bool isMainFrame) {
  ScriptMessage message;
  message.name = name;
  message.body = std::move(body);
  message.frameOrigin = frameOrigin;
  message.frameOriginHost = hostOfOrigin(frameOrigin);
  message.isMainFrame = isMainFrame;
  configuration_->userContentController->dispatchScriptMessage(message);
}

std::shared_ptr<FakeDownload> FakeWebView::startDownload(std::optional<URL> url,
                                                         std::string suggestedFilename,
                                                         std::string mimeType,
                                                         std::optional<std::uint64_t> length) {
  NavigationResponse response;
  response.url = url;
  response.urlText = url ? url->absoluteString() : "";
  response.mimeType = std::move(mimeType);
  response.statusCode = 200;
  response.canShowMIMEType = false;
  // An empty suggestion leaves the response with no suggested filename, but decide still receives
  // "".
  if (!suggestedFilename.empty()) response.suggestedFilename = suggestedFilename;
  response.expectedContentLength = length;
  auto download = std::make_shared<FakeDownload>(
      std::static_pointer_cast<WebView>(shared_from_this()), url, std::move(response));
  if (auto d = navigationDelegate()) d->navigationDidBecomeDownload(*this, download);
  // navigationDidBecomeDownload runs first so the delegate can call setDelegate. If no download
  // delegate is set by then, decide cancels at once, and the returned download has already ended.
  download->decide(suggestedFilename);
  return download;
}

FakeDownload::FakeDownload(std::weak_ptr<WebView> view, std::optional<URL> url,
                           NavigationResponse response)
    : view_(std::move(view)), url_(std::move(url)), response_(std::move(response)) {}

void FakeDownload::decide(const std::string& suggestedFilename) {
  // A download cancelled inside navigationDidBecomeDownload is not asked for a destination.
  if (ended_) return;
  auto delegate = delegate_.lock();
  std::optional<std::string> path;
  if (delegate) path = delegate->decideDestination(*this, suggestedFilename);
  if (!path) {
    cancel();
    return;
  }
  destination_ = std::move(path);
}

void FakeDownload::cancel() {
  // Cancelling after finish or fail does nothing and leaves isCancelled false.
  if (ended_) return;
  cancelled_ = true;
  WebError error;
  error.kind = WebError::Kind::cancelled;
  error.domain = "WebKitDownloadError";
  error.message = "The download was cancelled";
  error.failingURL = url_;
  fail(std::move(error));
}

void FakeDownload::receive(std::uint64_t bytes) {
  if (ended_) return;
  // Sizes add up; receive(100) then receive(50) gives 150. Nothing checks the total against the
  // expected length.
  received_ += bytes;
  if (auto d = delegate_.lock()) d->downloadDidReceiveData(*this);
}

void FakeDownload::finish() {
  if (ended_) return;
  // ended_ is set before the delegate is called, so a delegate that calls finish, fail or cancel
  // from inside the callback changes nothing.
  ended_ = true;
  if (auto d = delegate_.lock()) d->downloadDidFinish(*this);
}

void FakeDownload::fail(WebError error) {
  if (ended_) return;
  ended_ = true;
  // If the delegate is gone, the download still ends, and nobody hears of it.
  if (auto d = delegate_.lock()) d->downloadDidFail(*this, error);
}

}  // namespace nb
