#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

struct URLQueryItem {
  std::string name;
  std::optional<std::string> value;  // none for "?flag", empty for "?flag="
  bool operator==(const URLQueryItem&) const = default;
};

class URLComponents;

// An RFC 3986 URL reference, kept as its text. Parsing never crashes: text that is not a URL
// gives none. Components are read the way the desktop platform's URL type reads them.
class URL {
 public:
  // Accepts absolute URLs ("https://h/p?q#f", "nimbaro://x", "mailto:a@b") and relative
  // references ("/p", "p?q"). Refuses empty text, spaces and other characters that must be
  // percent-encoded (also every non-ASCII byte), a bad percent escape, a port that is not a
  // number up to 65535, a scheme that is not [A-Za-z][A-Za-z0-9+.-]*, a bad IP literal.
  static std::optional<URL> parse(std::string_view text);
  // As parse(), after percent-encoding the bytes that may appear in no URL (space, '"', '<',
  // '>', '\', '^', '`', '{', '|', '}', controls, non-ASCII, a '%' that starts no escape, a
  // second '#', '[' or ']' outside the host). For addresses that web engines hand out, which
  // leave some of these unencoded ("https://h/search?q=a|b").
  static std::optional<URL> parseEncodingInvalidCharacters(std::string_view text);

  const std::string& absoluteString() const { return text_; }

  std::optional<std::string> scheme() const;  // as written
  // Percent-decoded; none without authority, "" for "nimbaro:///x". An IP literal comes
  // without its brackets ("::1" for "http://[::1]/").
  std::optional<std::string> host() const;
  std::optional<int> port() const;  // none when absent or empty ("http://h:/")
  // Percent-decoded path without a trailing "/" (unless the path is "/" itself); "" when none.
  std::string path() const;
  std::string percentEncodedPath() const;           // exactly as written
  std::optional<std::string> query() const;         // percent-encoded, without "?"
  std::optional<std::string> fragment() const;      // percent-encoded, without "#"
  std::vector<URLQueryItem> queryItems() const;     // decoded; "+" stays "+"
  std::vector<std::string> pathComponents() const;  // decoded, empty pieces dropped

  // Resolves a reference against this URL (RFC 3986 section 5). None when the reference is
  // not a URL reference, or when it is relative and this URL has no scheme.
  std::optional<URL> resolving(std::string_view reference) const;

  bool operator==(const URL& o) const { return text_ == o.text_; }
  bool operator<(const URL& o) const { return text_ < o.text_; }

 private:
  friend class URLComponents;
  URL() = default;

  std::string text_;
  // The parsed pieces, percent-encoded as written.
  std::optional<std::string> scheme_;
  std::optional<std::string> authority_;  // everything between "//" and the path
  std::optional<std::string> userInfo_;
  std::optional<std::string> host_;  // brackets of an IP literal removed
  bool hostIsIPLiteral_ = false;
  std::optional<int> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Percent-encoding helpers. The unreserved characters (A-Z a-z 0-9 - . _ ~) and those in
// `allowedExtra` pass unchanged; every other byte is %XX (upper-case hex).
std::string percentEncode(std::string_view s, std::string_view allowedExtra = "");
// Decodes %XX escapes; none when an escape is malformed.
std::optional<std::string> percentDecode(std::string_view s);

}  // namespace nb

#include "platform/foundation/URLComponents.hpp"
