/*
 * Holds the toolkit-free parts of the web view: make() picks a test factory or the engine's view,
 * the observe functions hand out subscriptions to the signals that implementations emit, and
 * evaluate() and callAsync() turn the completion-based script calls into tasks. The installed
 * factory is one function-local static shared by make() and ScopedFactory.
 */
#include "platform/web/WebView.hpp"

#include "platform/async/Continuation.hpp"
#include "platform/web/JavaScriptError.hpp"

namespace nb {

// Defined with the engine's view.
std::shared_ptr<WebView> makeEngineWebView(std::shared_ptr<WebViewConfiguration> configuration);

namespace {

WebView::Factory& installedFactory() {
  // Empty until a ScopedFactory installs one; an empty factory sends make() to the engine.
  static WebView::Factory factory;
  return factory;
}

// Resumes a task with an evaluation's outcome.
WebView::EvaluationCompletion resumer(Continuation<JSValue> c) {
  // Either a missing result or an error message throws; a missing result with no message throws
  // with the default text.
  return [c](std::optional<JSValue> result, std::optional<std::string> error) {
    if (error || !result) {
      c.resumeThrowing(
          std::make_exception_ptr(JavaScriptError(error.value_or("the script gave no result"))));
    } else {
      c.resume(std::move(*result));
    }
  };
}

}  // namespace

std::shared_ptr<WebView> WebView::make(std::shared_ptr<WebViewConfiguration> configuration) {
  // A null configuration is replaced before either factory sees it, so factories never get null.
  if (!configuration) configuration = WebViewConfiguration::make();
  if (auto& factory = installedFactory()) return factory(std::move(configuration));
  return makeEngineWebView(std::move(configuration));
}

WebView::ScopedFactory::ScopedFactory(Factory factory)
    : previous_(std::exchange(installedFactory(), std::move(factory))) {}

WebView::ScopedFactory::~ScopedFactory() {
  installedFactory() = std::move(previous_);
}

Subscription WebView::observeURL(std::function<void(const std::optional<URL>&)> handler) {
  return urlChanged_.connect(std::move(handler));
}

Subscription WebView::observeTitle(std::function<void(const std::optional<std::string>&)> handler) {
  return titleChanged_.connect(std::move(handler));
}

Subscription WebView::observeLoading(std::function<void(const bool&)> handler) {
  return loadingChanged_.connect(std::move(handler));
}

Subscription WebView::observeBackForwardList(std::function<void()> handler) {
  return backForwardChanged_.connect(std::move(handler));
}

namespace {

// Coroutines of their own, with everything they need as by-value parameters, so nothing they
// use lives in the caller's temporaries.
Task<JSValue> evaluateIn(std::shared_ptr<WebView> view, std::string script) {
  // The lambda copies the view and script, so the work it starts does not depend on the caller's
  // arguments.
  std::function<void(Continuation<JSValue>)> start = [view, script](Continuation<JSValue> c) {
    view->evaluateJavaScript(script, resumer(c));
  };
  co_return co_await withContinuation<JSValue>(start);
}

Task<JSValue> callAsyncIn(std::shared_ptr<WebView> view, std::string body,
                          nlohmann::json arguments) {
  std::function<void(Continuation<JSValue>)> start = [view, body,
                                                      arguments](Continuation<JSValue> c) {
    view->callAsyncJavaScript(body, arguments, resumer(c));
  };
  co_return co_await withContinuation<JSValue>(start);
}

}  // namespace

// The view is held while waiting: the answer needs it alive to arrive.
Task<JSValue> WebView::evaluate(std::string script) {
  // shared_from_this requires the view to be owned by a shared_ptr already.
  return evaluateIn(shared_from_this(), std::move(script));
}

Task<JSValue> WebView::callAsync(std::string body, nlohmann::json arguments) {
  return callAsyncIn(shared_from_this(), std::move(body), std::move(arguments));
}

}  // namespace nb
