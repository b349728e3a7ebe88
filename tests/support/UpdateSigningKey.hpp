#pragma once

#include <glib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/TempDir.hpp"

namespace nb::test {

// An Ed25519 key pair made by the openssl command, which signs update files as a release's
// maker would. Header only: the helpers of the support library need no libcrypto.
class UpdateSigningKey {
 public:
  UpdateSigningKey() {
    run("openssl genpkey -algorithm ed25519 -out '" + path("key.pem") + "'");
    run("openssl pkey -in '" + path("key.pem") + "' -pubout -outform DER -out '" + path("pub.der") +
        "'");
    const std::string der = read(path("pub.der"));
    // The raw key is the last 32 bytes of its DER form.
    if (der.size() < 32) throw std::runtime_error("openssl wrote no public key");
    publicKey_ = base64(der.substr(der.size() - 32));
  }

  // Base64 of the 32 bytes of the public key, as the build setting holds it.
  const std::string& publicKey() const { return publicKey_; }

  // The base64 signature of `bytes`.
  std::string sign(const std::string& bytes) const {
    {
      std::ofstream out(path("message"), std::ios::binary);
      out << bytes;
    }
    run("openssl pkeyutl -sign -rawin -inkey '" + path("key.pem") + "' -in '" + path("message") +
        "' -out '" + path("signature") + "'");
    return base64(read(path("signature")));
  }

  static std::string base64(const std::string& bytes) {
    gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out = text;
    g_free(text);
    return out;
  }

  // `text` as a query value: base64's "+", "/" and "=" percent-encoded.
  static std::string queryValue(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '+') {
        out += "%2B";
      } else if (c == '/') {
        out += "%2F";
      } else if (c == '=') {
        out += "%3D";
      } else {
        out += c;
      }
    }
    return out;
  }

 private:
  std::string path(const char* name) const { return (dir_.path() / name).string(); }

  static std::string read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static void run(const std::string& command) {
    if (std::system((command + " 2>/dev/null").c_str()) != 0) {
      throw std::runtime_error("failed: " + command);
    }
  }

  TempDir dir_{"nb-signing"};
  std::string publicKey_;
};

}  // namespace nb::test
