#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/URL.hpp"

namespace nb {

// Builds and takes apart URLs component by component.
class URLComponents {
 public:
  URLComponents() = default;
  // None when the text is not a URL reference.
  static std::optional<URLComponents> parse(std::string_view text);
  explicit URLComponents(const URL& url);

  std::optional<std::string> scheme;
  std::optional<std::string> percentEncodedUserInfo;  // "user:password", without "@"
  // Decoded text; encoded when the URL is built. An IP literal is written without brackets
  // ("::1"); a host holding ":" gets them back when the URL is built.
  std::optional<std::string> host;
  std::optional<int> port;
  std::string path;  // decoded text (trailing "/" kept); encoded when the URL is built

  // Query as decoded items; setting them replaces the encoded query. Names and values are
  // encoded with the query-allowed set, additionally escaping "&", "=", "+" and "#".
  // Setting an empty list gives an empty query ("?"), setting none removes it.
  std::optional<std::vector<URLQueryItem>> queryItems() const;
  void setQueryItems(std::optional<std::vector<URLQueryItem>> items);
  std::optional<std::string> percentEncodedQuery;
  std::optional<std::string> percentEncodedFragment;
  void setFragment(std::optional<std::string> decoded);

  // The URL, or none when the components do not form one: a host with a path that does not
  // start with "/", a path starting with "//" without a host, a port without a host or out of
  // 0...65535, a scheme that is not valid, a first path segment holding ":" without scheme
  // and host, an encoded query, fragment or user info that is not well formed.
  std::optional<URL> url() const;
  std::optional<std::string> string() const;

 private:
  // Host and path exactly as they were written in the parsed URL, used again when the decoded
  // value was left unchanged so that parsing and rebuilding keep the text as it was.
  std::optional<std::string> parsedHost_;
  std::string parsedEncodedHost_;
  std::optional<std::string> parsedPath_;
  std::string parsedEncodedPath_;
};

}  // namespace nb
