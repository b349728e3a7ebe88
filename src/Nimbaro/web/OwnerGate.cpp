/*
 * Evaluates flagScript in the view the source gives, turns the answer into a bool and publishes it
 * through the main executor. The callbacks hold alive_ weakly, so a destroyed gate ignores late
 * answers.
 */
#include "Nimbaro/web/OwnerGate.hpp"

#include <cmath>
#include <utility>

#include "Nimbaro/web/WebState.hpp"
#include "platform/async/Executor.hpp"
#include "platform/web/WebView.hpp"

namespace nb {

OwnerGate& OwnerGate::shared() {
  static OwnerGate gate([] { return WebState::shared().webView(); });
  return gate;
}

OwnerGate::OwnerGate(WebViewSource currentWebView) : currentWebView_(std::move(currentWebView)) {}

OwnerGate::~OwnerGate() = default;

bool OwnerGate::allowsTrading(const std::optional<JSValue>& result,
                              const std::optional<std::string>& error) {
  if (error || !result) return false;
  auto number = result->asNumber();
  if (!number || !std::isfinite(*number)) return false;
  // Truncation makes, for example, 1.7 count as true.
  return std::trunc(*number) == 1.0;
}

void OwnerGate::refresh() {
  auto view = currentWebView_ ? currentWebView_() : nullptr;
  if (!view) return;
  std::weak_ptr<bool> alive = alive_;
  view->evaluateJavaScript(
      std::string(flagScript),
      [this, alive](std::optional<JSValue> result, std::optional<std::string> error) {
        if (alive.expired()) return;
        const bool value = allowsTrading(result, error);
        // Publishing is posted to the main executor instead of happening inside the evaluation
        // callback.
        mainExecutor().post([this, alive, value] {
          if (!alive.expired()) publish(value);
        });
      });
}

void OwnerGate::publish(bool value) {
  // An equal value skips the assignment, so observers are not notified.
  if (value == canSeeTrading.get()) return;
  canSeeTrading = value;
}

}  // namespace nb
