#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/URL.hpp"

namespace nb {

// The answer a server gave for a navigation, before it is shown.
struct NavigationResponse {
  std::optional<URL> url;
  std::string urlText;
  // Lower-case MIME type without parameters ("text/html"); "" when the server gave none.
  std::string mimeType;
  int statusCode = 0;
  // True when the web view can display this content type.
  bool canShowMIMEType = true;
  // True for the main document of the main frame (not a sub-frame's page).
  bool isForMainFrame = true;
  // The server asks for the body to be saved (Content-Disposition: attachment).
  bool isAttachment = false;
  // The file name the server or the address suggests, when any.
  std::optional<std::string> suggestedFilename;
  // The length of the body the server announced; none when it announced none.
  std::optional<std::uint64_t> expectedContentLength;
};

}  // namespace nb
