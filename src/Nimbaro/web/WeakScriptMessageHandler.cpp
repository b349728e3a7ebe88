/*
 * Forwards each script message to the delegate only while the weak reference still locks;
 * otherwise the message is dropped.
 */
#include "Nimbaro/web/WeakScriptMessageHandler.hpp"

namespace nb {

void WebViewContainer::WeakScriptMessageHandler::didReceiveScriptMessage(
    const ScriptMessage& message) {
  if (auto target = delegate.lock()) target->didReceiveScriptMessage(message);
}

}  // namespace nb
