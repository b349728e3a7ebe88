#include "platform/web/WebView.hpp"

#include "platform/async/Continuation.hpp"
#include "platform/web/JavaScriptError.hpp"

namespace nb {

// Defined with the engine's view.
std::shared_ptr<WebView> makeEngineWebView(std::shared_ptr<WebViewConfiguration> configuration);

namespace {

WebView::Factory& installedFactory() {
  static WebView::Factory factory;
  return factory;
}

// Resumes a task with an evaluation's outcome.
WebView::EvaluationCompletion resumer(Continuation<JSValue> c) {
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

Task<JSValue> WebView::evaluate(std::string script) {
  // Hold the view while waiting: the answer needs it alive to arrive.
  auto self = shared_from_this();
  co_return co_await withContinuation<JSValue>(
      [self, script = std::move(script)](Continuation<JSValue> c) {
        self->evaluateJavaScript(script, resumer(c));
      });
}

Task<JSValue> WebView::callAsync(std::string body, nlohmann::json arguments) {
  auto self = shared_from_this();
  co_return co_await withContinuation<JSValue>(
      [self, body = std::move(body), arguments = std::move(arguments)](Continuation<JSValue> c) {
        self->callAsyncJavaScript(body, arguments, resumer(c));
      });
}

}  // namespace nb
