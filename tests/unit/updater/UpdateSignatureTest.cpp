// The Ed25519 check of downloaded updates, on the test vectors of RFC 8032, and the strict
// base64 that keys and signatures come in.
#include <gtest/gtest.h>

#include <string>

#include "platform/updater/UpdateSignature.hpp"

namespace nb {
namespace {

// Reads two hex digits per byte; an odd trailing digit is dropped.
Data bytesOfHex(const std::string& hex) {
  Data out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// A plain base64 encoder with "=" padding, written here so that inputs do not depend on the
// decoder under test. A 32-byte key becomes 44 characters ending in one "=", and a 64-byte
// signature becomes 88 characters ending in "==".
std::string base64Of(const Data& bytes) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // bytes[i] is promoted to int before the shift, so it fills bits 16 to 23 of the 24-bit group.
    std::uint32_t group = bytes[i] << 16;
    if (i + 1 < bytes.size()) group |= bytes[i + 1] << 8;
    if (i + 2 < bytes.size()) group |= bytes[i + 2];
    out += alphabet[(group >> 18) & 63];
    out += alphabet[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
  }
  return out;
}

// Each field is hex text that bytesOfHex turns into bytes.
struct Vector {
  const char* publicKey;
  const char* message;
  const char* signature;
};
// RFC 8032, section 7.1, tests 1 and 2.
const Vector kVectors[] = {
    {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9"
     "b46bd25bf5f0595bbe24655141438e7a100b"},
    {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f1"
     "1d8c387b2eaeb4302aeeb00d291612bb0c00"},
};

TEST(UpdateSignatureTest, AcceptsTheSignatureOfTheKeyAndNothingElse) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.publicKey);
    const UpdateSignature key(base64Of(bytesOfHex(v.publicKey)));
    const Data message = bytesOfHex(v.message);
    const Data signature = bytesOfHex(v.signature);
    EXPECT_TRUE(key.verifies(base64Of(signature), message));

    // One extra byte in the message, or one flipped bit at byte 10 of the signature, must make
    // verification fail.
    Data changed = message;
    changed.push_back(0);
    EXPECT_FALSE(key.verifies(base64Of(signature), changed)) << "a byte more";
    Data flipped = signature;
    flipped[10] ^= 1;
    EXPECT_FALSE(key.verifies(base64Of(flipped), message)) << "another signature";
  }
  // One vector's signature under the other's key.
  const UpdateSignature other(base64Of(bytesOfHex(kVectors[1].publicKey)));
  // The key of the second vector must reject the first vector's signature over that vector's own
  // message.
  EXPECT_FALSE(other.verifies(base64Of(bytesOfHex(kVectors[0].signature)), Data{}));
}

TEST(UpdateSignatureTest, KeysAndSignaturesMustBeStrictBase64OfTheirLength) {
  const std::string key = base64Of(bytesOfHex(kVectors[0].publicKey));
  // The key text must decode to exactly a key's length: dropping the first four characters (three
  // bytes) or adding a leading space makes the constructor throw.
  EXPECT_THROW(UpdateSignature(""), UpdateSignature::Error);
  EXPECT_THROW(UpdateSignature(key.substr(4)), UpdateSignature::Error);
  EXPECT_THROW(UpdateSignature(" " + key), UpdateSignature::Error);
  const UpdateSignature verifier(key);
  // A signature that decodes but has the wrong length throws from verifies instead of returning
  // false.
  EXPECT_THROW((void)verifier.verifies("c2lnbmF0dXJl", Data{}), UpdateSignature::Error);
  EXPECT_THROW((void)verifier.verifies("", Data{}), UpdateSignature::Error);

  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", ""},
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"TQ=", std::nullopt},   // not whole groups
      {"TR==", std::nullopt},  // padding over bits that are not zero
      {"TW E", std::nullopt},
      {"TW-_", std::nullopt},  // the URL alphabet
      {"T===", std::nullopt},
      {"=TWE", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Data> decoded = UpdateSignature::decodeBase64(c.text);
    if (!c.bytes) {
      EXPECT_FALSE(decoded);
      continue;
    }
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes);
  }
}

}  // namespace
}  // namespace nb
