#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Published.hpp"
#include "platform/web/ScriptMessage.hpp"
#include "platform/web/ScriptMessageHandler.hpp"
#include "platform/web/UserScript.hpp"

namespace nb {

// The user scripts and script message handlers of the views made with one configuration.
// Changes apply to pages loaded afterwards. Main thread.
//
// How pages reach a handler: every frame gets window.webkit.messageHandlers.<name>
// .postMessage(body). The engine's own message channel does not tell which frame posted, so
// the views route each message through a relay that runs in a script world of its own in
// every frame; the page cannot reach or alter that world, and the relay stamps the message
// with its frame's real origin (window.origin as the frame itself knows it) and whether the
// frame is the main frame. A sub-frame of another site therefore cannot pass itself off as
// the page around it: handlers check ScriptMessage::frameOrigin (scheme, host and port).
class UserContentController {
 public:
  UserContentController() = default;
  UserContentController(const UserContentController&) = delete;
  UserContentController& operator=(const UserContentController&) = delete;

  void addUserScript(UserScript script);
  void removeAllUserScripts();
  const std::vector<UserScript>& userScripts() const { return scripts_; }

  // Registers a handler under a name; the controller keeps it (strongly) until removed.
  // Throws std::invalid_argument when the name is already taken or is not a plain
  // identifier ([A-Za-z_$][A-Za-z0-9_$]*).
  void addScriptMessageHandler(std::shared_ptr<ScriptMessageHandler> handler,
                               const std::string& name);
  void removeScriptMessageHandler(const std::string& name);
  void removeAllScriptMessageHandlers();
  std::vector<std::string> scriptMessageHandlerNames() const;
  bool hasScriptMessageHandler(const std::string& name) const;

  // Hands a message to the handler of its name; a name without handler is dropped. Used by
  // the engine's views and by FakeWebView.
  void dispatchScriptMessage(const ScriptMessage& message);

  // Fires after every change of scripts or handlers (the engine views re-install them).
  Signal<> changed;

 private:
  std::vector<UserScript> scripts_;
  std::map<std::string, std::shared_ptr<ScriptMessageHandler>> handlers_;
};

}  // namespace nb
