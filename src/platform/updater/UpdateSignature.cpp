/*
 * Decodes strict base64 and checks Ed25519 signatures through OpenSSL. The constructor decodes the
 * key once and throws unless it is 32 bytes, so verifies can rely on key_. Each verifies call
 * decodes and length-checks the signature, then builds its own OpenSSL key and context, which the
 * unique_ptr deleters free on every return.
 */
#include "platform/updater/UpdateSignature.hpp"

#include <openssl/evp.h>

#include <memory>
#include <optional>

namespace nb {

namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct ContextFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

// Returns -1 for anything outside the standard alphabet, including '=', white space and the
// URL-safe '-' and '_'.
int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::optional<Data> UpdateSignature::decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // Only the last two characters count as padding; a third '=', as in "A===", stays in the body
  // and base64Value rejects it.
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
    ++padding;
  }
  Data out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  int count = 0;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    const int v = base64Value(text[i]);
    if (v < 0) return std::nullopt;
    // Each character adds six bits, and four make three bytes: "TWFu" gives 19, 22, 5, 46 and so
    // 0x4D 0x61 0x6E.
    group = (group << 6) | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<std::uint8_t>(group >> 16));
      out.push_back(static_cast<std::uint8_t>(group >> 8));
      out.push_back(static_cast<std::uint8_t>(group));
      group = 0;
      count = 0;
    }
  }
  // What the padding stands in for must be zero bits, so each text has one meaning.
  if (padding == 1) {
    // One '=' leaves three characters, 18 bits: the top 16 are two bytes and the low 2 must be
    // clear. With two '=', two characters give 12 bits: one byte, with 4 bits that must be clear.
    if (count != 3 || (group & 0x3) != 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(group >> 10));
    out.push_back(static_cast<std::uint8_t>(group >> 2));
  } else if (padding == 2) {
    if (count != 2 || (group & 0xF) != 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(group >> 4));
  }
  return out;
}

UpdateSignature::UpdateSignature(std::string_view publicKeyBase64) {
  std::optional<Data> key = decodeBase64(publicKeyBase64);
  if (!key || key->size() != kKeyBytes) {
    throw Error("the update key is not base64 of a 32-byte Ed25519 public key");
  }
  key_ = std::move(*key);
}

bool UpdateSignature::verifies(std::string_view signatureBase64, const Data& bytes) const {
  std::optional<Data> signature = decodeBase64(signatureBase64);
  if (!signature || signature->size() != kSignatureBytes) {
    throw Error("the signature is not base64 of a 64-byte Ed25519 signature");
  }
  std::unique_ptr<EVP_PKEY, KeyFree> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key_.data(), key_.size()));
  std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
  // If OpenSSL cannot build the key or the context, the result is a failed verification, not an
  // Error.
  if (!key || !context) return false;
  // Ed25519 signs the message itself, in one pass: no separate digest.
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return false;
  }
  // Only a return of 1 counts; any other value, whether a mismatch or an error, gives false.
  return EVP_DigestVerify(context.get(), signature->data(), signature->size(), bytes.data(),
                          bytes.size()) == 1;
}

}  // namespace nb
