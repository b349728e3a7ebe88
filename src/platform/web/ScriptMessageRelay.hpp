#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/ScriptMessage.hpp"

namespace nb {

// How a page's window.webkit.messageHandlers.<name>.postMessage(body) reaches the
// application with the sending frame's real origin.
//
// The engine's message channel hands over the body only, not the frame that posted it. So
// the channel itself lives in a script world of its own, which page scripts cannot reach or
// alter; a relay script runs in that world in every frame. The page world gets plain
// postMessage functions that pass the body (as JSON text) to the relay of the same frame in
// a DOM event. The relay adds what only it can know for sure — its frame's origin and whether
// the frame is the top one — and forwards the message. Cross-origin frames cannot reach
// each other's windows, so no frame can post in another frame's name.
class ScriptMessageRelay {
 public:
  // The isolated script world and the one engine handler in it.
  static constexpr std::string_view worldName = "nimbaro-script-messages";
  static constexpr std::string_view handlerName = "nbRelay";

  // Runs in the relay's world, in every frame, at document start.
  static std::string relayScript();
  // Runs in the page world, in every frame, at document start: defines
  // window.webkit.messageHandlers.<name>.postMessage for each name. Names must be plain
  // identifiers (UserContentController guarantees it).
  static std::string pageScript(const std::vector<std::string>& handlerNames);

  // The relay's message back in application terms; none for anything malformed (which a page
  // could only produce by breaking the relay, and is then dropped).
  static std::optional<ScriptMessage> parse(std::string_view relayedJSON);
};

}  // namespace nb
