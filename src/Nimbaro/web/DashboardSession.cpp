/*
 * Answers both session questions by handing the web state's current view to a helper. Nothing is
 * kept between calls, so each answer comes from whatever page is current at the time.
 */
#include "Nimbaro/web/DashboardSession.hpp"

#include "Nimbaro/web/UserIdScript.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "platform/web/WebView.hpp"

namespace nb {

Task<std::optional<std::string>> DashboardSession::pageToken() {
  return SessionSource::askForToken(webState_.webView());
}

Task<std::optional<std::string>> DashboardSession::userId() {
  return UserIdScript::currentUserId(webState_.webView());
}

}  // namespace nb
