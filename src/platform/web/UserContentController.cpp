/*
 * Keeps user scripts in insertion order and script message handlers in a name-sorted map. Every
 * mutation that changes something emits changed so views re-install them; removals that find
 * nothing stay silent.
 */
#include "platform/web/UserContentController.hpp"

#include <stdexcept>

#include "platform/web/ScriptIdentifier.hpp"

namespace nb {

void UserContentController::addUserScript(UserScript script) {
  scripts_.push_back(std::move(script));
  changed.emit();
}

void UserContentController::removeAllUserScripts() {
  scripts_.clear();
  changed.emit();
}

void UserContentController::addScriptMessageHandler(std::shared_ptr<ScriptMessageHandler> handler,
                                                    const std::string& name) {
  // The name becomes a property name inside the page's scripts: only plain identifiers can
  // never change what those scripts do.
  if (!isPlainScriptIdentifier(name)) {
    throw std::invalid_argument("script message handler name is not an identifier: " + name);
  }
  // All checks run before insertion, so a throw leaves the map unchanged and emits nothing.
  if (!handler) throw std::invalid_argument("script message handler is null: " + name);
  // A duplicate name is refused rather than replacing the existing handler.
  if (handlers_.count(name)) {
    throw std::invalid_argument("script message handler already registered: " + name);
  }
  handlers_.emplace(name, std::move(handler));
  changed.emit();
}

void UserContentController::removeScriptMessageHandler(const std::string& name) {
  // erase returns 0 for an unknown name, so nothing is emitted then.
  if (handlers_.erase(name)) changed.emit();
}

void UserContentController::removeAllScriptMessageHandlers() {
  // Returning early keeps an already empty controller from signalling.
  if (handlers_.empty()) return;
  handlers_.clear();
  changed.emit();
}

std::vector<std::string> UserContentController::scriptMessageHandlerNames() const {
  std::vector<std::string> names;
  // The map is ordered, so the names come back sorted.
  for (const auto& [name, handler] : handlers_) names.push_back(name);
  return names;
}

bool UserContentController::hasScriptMessageHandler(const std::string& name) const {
  return handlers_.count(name) != 0;
}

void UserContentController::dispatchScriptMessage(const ScriptMessage& message) {
  auto it = handlers_.find(message.name);
  if (it == handlers_.end()) return;
  // Keep the handler alive through the call: it may remove itself.
  auto handler = it->second;
  handler->didReceiveScriptMessage(message);
}

}  // namespace nb
