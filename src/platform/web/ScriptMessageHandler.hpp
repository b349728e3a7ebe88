#pragma once

#include "platform/web/ScriptMessage.hpp"

namespace nb {

// Receives the messages that pages post to one handler name. Main thread.
class ScriptMessageHandler {
 public:
  virtual ~ScriptMessageHandler() = default;
  virtual void didReceiveScriptMessage(const ScriptMessage& message) = 0;
};

}  // namespace nb
