#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/foundation/Data.hpp"

namespace nb {

// Checks that a release's file was signed by the holder of the update key: an Ed25519
// signature (RFC 8032, of the file's bytes as they are) with the build's public key. Both come
// as base64 text: the key of 32 bytes from the build settings, the signature of 64 bytes from
// the feed.
class UpdateSignature {
 public:
  // A key or signature that is not base64 of the right length; what() says which.
  class Error : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  // Throws Error for a key that is not base64 of 32 bytes.
  explicit UpdateSignature(std::string_view publicKeyBase64);

  // True when `signatureBase64` is a valid signature of `bytes` by the key. Throws Error for a
  // signature that is not base64 of 64 bytes.
  bool verifies(std::string_view signatureBase64, const Data& bytes) const;

  // The bytes of strict base64 text (the standard alphabet, padded to whole groups of four):
  // none for anything else, white space included.
  static std::optional<Data> decodeBase64(std::string_view text);

 private:
  Data key_;
};

}  // namespace nb
