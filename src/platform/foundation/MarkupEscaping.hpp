#pragma once

#include <string>
#include <string_view>

// Header-only and free of the rest of the platform, so that the local stand-in service (a
// separate program) writes its XML with the very same escaping.
namespace nb::markup {

// `text` with &, <, >, " and ' replaced by their entities: safe as the text of an XML or Pango
// markup element and inside a quoted attribute value.
inline std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace nb::markup
