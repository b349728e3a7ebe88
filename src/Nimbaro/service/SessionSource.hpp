#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/async/Task.hpp"

namespace nb {

class WebView;

// What the service side needs of the signed-in page, without knowing where pages live: the
// session token and the user's id, asked for on every use. The web side implements it over
// the current dashboard view (DashboardSession); the application installs that at start.
// Main thread only.
class SessionSource {
 public:
  // Asks the page's sign-in library for the session token; settles to the token or null.
  static constexpr const char* sessionTokenScript =
      "(async () => { try { return (window.Clerk && window.Clerk.session) ? await "
      "window.Clerk.session.getToken() : null; } catch (e) { return null; } })()";

  virtual ~SessionSource() = default;

  // The page's session token: none when there is no page, nobody is signed in or the page
  // fails. Never throws.
  virtual Task<std::optional<std::string>> pageToken() = 0;
  // The signed-in user's id as the page knows it, or none. Never throws.
  virtual Task<std::optional<std::string>> userId() = 0;

  // The installed source; until one is installed, one without a page (every answer none).
  static SessionSource& shared();
  // Installs the process's source, once at start.
  static void install(std::shared_ptr<SessionSource> source);

  // Evaluates sessionTokenScript in `page` and waits for the promise to settle. A non-empty
  // string is the token; anything else, or no page, is none. Never throws.
  static Task<std::optional<std::string>> askForToken(std::shared_ptr<WebView> page);
};

}  // namespace nb
