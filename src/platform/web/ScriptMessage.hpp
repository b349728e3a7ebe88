#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace nb {

// A message a page posted with window.webkit.messageHandlers.<name>.postMessage(body).
struct ScriptMessage {
  // The handler name the page posted to.
  std::string name;
  // The body as the page's JSON.stringify gives it: objects, arrays, strings, numbers,
  // booleans, null (undefined arrives as null).
  nlohmann::json body;
  // The sending frame's origin as text ("https://app.example.com", "null" for opaque ones).
  std::string frameOrigin;
  // Lower-case host of that origin; none for an opaque origin or one without a host.
  std::optional<std::string> frameOriginHost;
  // True when the sending frame is the page's main frame.
  bool isMainFrame = true;
};

}  // namespace nb
