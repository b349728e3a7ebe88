#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/URL.hpp"
#include "platform/updater/SoftwareVersion.hpp"

namespace nb {

// One release announced by the update feed.
struct UpdateItem {
  SoftwareVersion version;
  std::optional<URL> releaseNotesURL;
  URL downloadURL;
  // The expected SHA-256 of the download, 64 lower-case hexadecimal digits.
  std::string sha256;
  // The announced size in bytes, when the feed gives one.
  std::optional<std::uint64_t> length;
  // The Ed25519 signature of the file (base64), when the feed gives one; a download without
  // one is refused.
  std::optional<std::string> edSignature;
};

}  // namespace nb
