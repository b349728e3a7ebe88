#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/async/Task.hpp"

namespace nb {

class WebView;

// The signed-in user's id as the dashboard page knows it. One script and one reader for the
// whole application: the poller, the notification actions and the assistant panel all ask the
// page the same way, on every use, and never keep the answer.
struct UserIdScript {
  // The sign-in library's current user id, or null when nobody is signed in, the library has
  // not loaded or reading it throws.
  static constexpr std::string_view source =
      "(function () { try { if (window.Clerk && window.Clerk.user && window.Clerk.user.id) "
      "{ return window.Clerk.user.id; } } catch (e) {} return null; })()";

  // Evaluates the script in `view` and answers its result when it is a string; null, any other
  // type and an evaluation error answer none. Without a view, none at once, nothing evaluated.
  static Task<std::optional<std::string>> currentUserId(std::shared_ptr<WebView> view);
  // The same in the shared web state's current dashboard view.
  static Task<std::optional<std::string>> currentUserId();
};

}  // namespace nb
