#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/URL.hpp"

// The syntax pieces of RFC 3986 shared by URL parsing and URL building.
namespace nb::urlsyntax {

constexpr bool isAlpha(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
constexpr int hexValue(char c) {
  return isDigit(c) ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
}
constexpr bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

inline constexpr std::string_view kSubDelims = "!$&'()*+,;=";
inline constexpr std::string_view kUserInfoExtra = "!$&'()*+,;=:";
inline constexpr std::string_view kPathExtra = "!$&'()*+,;=:@/";
inline constexpr std::string_view kQueryExtra = "!$&'()*+,;=:@/?";
// Query item names and values: the query set without the item separators "&", "=" and "+".
inline constexpr std::string_view kQueryItemExtra = "!$'()*,;:@/?";

// [A-Za-z][A-Za-z0-9+.-]*
constexpr bool isValidScheme(std::string_view s) {
  if (s.empty() || !isAlpha(s[0])) return false;
  for (char c : s) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

constexpr bool isSubDelim(char c) {
  return kSubDelims.find(c) != std::string_view::npos;
}

// True when s holds only unreserved characters, characters of `extra` and well-formed
// percent escapes.
constexpr bool isWellFormed(std::string_view s, std::string_view extra) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size() || !isHexDigit(s[i + 1]) || !isHexDigit(s[i + 2])) return false;
      i += 2;
    } else if (!isUnreserved(c) && (c == '\0' || extra.find(c) == std::string_view::npos)) {
      return false;
    }
  }
  return true;
}

// Decoded text, or the text as it is when an escape is malformed (which parsing has already
// refused for every component a URL holds).
inline std::string decodedOrRaw(std::string_view s) {
  std::optional<std::string> d = percentDecode(s);
  return d ? *d : std::string(s);
}

// Splits an encoded query at "&", then each piece at its first "="; "+" is no space.
inline std::vector<URLQueryItem> splitQueryItems(std::string_view query) {
  std::vector<URLQueryItem> items;
  if (query.empty()) return items;
  while (true) {
    std::size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    std::size_t eq = piece.find('=');
    URLQueryItem item;
    item.name = decodedOrRaw(piece.substr(0, eq));
    if (eq != std::string_view::npos) item.value = decodedOrRaw(piece.substr(eq + 1));
    items.push_back(std::move(item));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return items;
}

}  // namespace nb::urlsyntax
