#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/updater/UpdateItem.hpp"

namespace nb {

// The update feed: a small XML document listing releases.
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <feed>
//     <release>
//       <version>2.1.0</version>
//       <build>57</build>
//       <releaseNotes>https://example.com/notes/2.1.0</releaseNotes>     (optional)
//       <download url="https://example.com/Nimbaro-2.1.0.tar.gz"
//                 sha256="<64 hex digits>" length="123456"              (length optional)
//                 edSignature="<base64 Ed25519 signature of the file>"/>  (see below)
//     </release>
//     ...
//   </feed>
class UpdateFeed {
 public:
  // Thrown for a document that is not well-formed XML, has no <feed> root, or holds a release
  // that lacks a valid version, build, download URL or checksum. The message names the fault.
  class Error : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // Every release of the document, in document order. A feed with no release is valid. A
  // release without edSignature is read (and announced), but its download is refused; the
  // signature is checked against the build's key once the file is in (UpdateDownloader).
  // Texts of the feed quoted in an Error are escaped (text::quotedForMessage), so the message
  // is UTF-8 whatever the feed's bytes.
  // Download and release-notes URLs must be https, or http on a loopback host.
  static std::vector<UpdateItem> parse(std::string_view xml);

  // The highest release of `items`; none when empty.
  static std::optional<UpdateItem> newest(const std::vector<UpdateItem>& items);

  // True for https URLs with a host, and for http URLs whose host is loopback (127.0.0.0/8,
  // ::1, localhost): the local test service speaks plain HTTP.
  static bool isAllowedURL(const URL& url);
};

}  // namespace nb
