#pragma once

#include <memory>

#include "Nimbaro/web/WebViewContainer.hpp"
#include "platform/web/ScriptMessageHandler.hpp"

namespace nb {

// Stands between a view's user content controller, which keeps its handlers, and the
// coordinator, which must not be kept alive by its own view's configuration. Messages reach
// the coordinator while it lives and are dropped afterwards.
class WebViewContainer::WeakScriptMessageHandler final : public ScriptMessageHandler {
 public:
  explicit WeakScriptMessageHandler(std::weak_ptr<ScriptMessageHandler> delegate)
      : delegate(std::move(delegate)) {}

  void didReceiveScriptMessage(const ScriptMessage& message) override;

  const std::weak_ptr<ScriptMessageHandler> delegate;
};

}  // namespace nb
