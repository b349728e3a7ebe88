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

// An RFC 3986 URL reference, kept as its text. Parsing never crashes: text that is not a URL
// gives none. Components are read the way the desktop platform's URL type reads them.
class URL {
 public:
  // Accepts absolute URLs ("https://h/p?q#f", "nimbaro://x", "mailto:a@b") and relative
  // references ("/p", "p?q"). Refuses empty text, spaces and other characters that must be
  // percent-encoded, a bad percent escape, a bad port, a scheme that is not [A-Za-z][A-Za-z0-9+.-]*.
  static std::optional<URL> parse(std::string_view text);

  const std::string& absoluteString() const { return text_; }

  std::optional<std::string> scheme() const;            // as written
  std::optional<std::string> host() const;              // percent-decoded; none without authority
  std::optional<int> port() const;
  // Percent-decoded path without a trailing "/" (unless the path is "/" itself); "" when none.
  std::string path() const;
  std::string percentEncodedPath() const;               // exactly as written
  std::optional<std::string> query() const;             // percent-encoded, without "?"
  std::optional<std::string> fragment() const;          // percent-encoded, without "#"
  std::vector<URLQueryItem> queryItems() const;         // decoded; "+" stays "+"
  std::vector<std::string> pathComponents() const;      // decoded, empty pieces dropped

  // Resolves a relative reference against this URL (RFC 3986 section 5).
  std::optional<URL> resolving(std::string_view reference) const;

  bool operator==(const URL& o) const { return text_ == o.text_; }
  bool operator<(const URL& o) const { return text_ < o.text_; }

 private:
  explicit URL(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// Percent-encoding helpers. `allowed` characters pass unchanged; every other byte is %XX
// (upper-case hex).
std::string percentEncode(std::string_view s, std::string_view allowedExtra = "");
// Decodes %XX escapes; none when an escape is malformed.
std::optional<std::string> percentDecode(std::string_view s);

// Builds and takes apart URLs component by component.
class URLComponents {
 public:
  URLComponents() = default;
  static std::optional<URLComponents> parse(std::string_view text);
  explicit URLComponents(const URL& url);

  std::optional<std::string> scheme;
  std::optional<std::string> host;   // decoded text; encoded when the URL is built
  std::optional<int> port;
  std::string path;                  // decoded text; encoded when the URL is built

  // Query as decoded items; setting them replaces the encoded query. Names and values are
  // encoded with the query-allowed set, additionally escaping "&", "=", "+" and "#".
  std::optional<std::vector<URLQueryItem>> queryItems() const;
  void setQueryItems(std::optional<std::vector<URLQueryItem>> items);
  std::optional<std::string> percentEncodedQuery;
  std::optional<std::string> percentEncodedFragment;
  void setFragment(std::optional<std::string> decoded);

  // The URL, or none when the components do not form one (for example a host with a path that
  // does not start with "/", or a scheme that is not valid).
  std::optional<URL> url() const;
  std::optional<std::string> string() const;
};

}  // namespace nb
