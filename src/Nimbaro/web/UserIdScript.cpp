/*
 * Reads the signed-in user's id by running the page script in a web view and awaiting its
 * completion through a continuation; the form without arguments first asks the shared web state
 * for its current view.
 */
#include "Nimbaro/web/UserIdScript.hpp"

#include <functional>
#include <utility>

#include "Nimbaro/web/WebState.hpp"
#include "platform/async/Continuation.hpp"
#include "platform/web/WebView.hpp"

namespace nb {

Task<std::optional<std::string>> UserIdScript::currentUserId(std::shared_ptr<WebView> view) {
  if (!view) co_return std::nullopt;
  // The callback chain ends in deliverString, which resumes the coroutine on a later main-executor
  // turn with the string result, or with none.
  std::function<void(Continuation<std::optional<std::string>>)> start =
      [view](Continuation<std::optional<std::string>> c) {
        view->evaluateJavaScript(std::string(source), [c](std::optional<JSValue> result,
                                                          std::optional<std::string> error) {
          WebState::deliverString(result, error,
                                  [c](std::optional<std::string> id) { c.resume(std::move(id)); });
        });
      };
  auto id = co_await withContinuation<std::optional<std::string>>(std::move(start));
  co_return id;
}

Task<std::optional<std::string>> UserIdScript::currentUserId() {
  auto id = co_await currentUserId(WebState::shared().webView());
  co_return id;
}

}  // namespace nb
