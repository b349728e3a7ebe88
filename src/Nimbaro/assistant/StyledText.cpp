#include "Nimbaro/assistant/StyledText.hpp"

#include <algorithm>

#include "platform/foundation/MarkupEscaping.hpp"

namespace nb {

void StyledText::append(std::string_view text, const Style& style) {
  if (text.empty()) return;
  if (!runs.empty() && runs.back().style == style) {
    runs.back().text.append(text);
    return;
  }
  runs.push_back({std::string(text), style});
}

void StyledText::append(std::string_view text) {
  append(text, Style{});
}

std::string StyledText::plainText() const {
  std::string out;
  for (const Run& r : runs) out += r.text;
  return out;
}

std::string StyledText::escapeMarkup(std::string_view text) {
  return markup::escaped(text);
}

namespace {

// Heading sizes in points, for levels 1 to 6 (the answer's own text is 13 points).
constexpr int kHeadingPoints[] = {20, 17, 15, 14, 13, 13};

}  // namespace

std::string StyledText::pangoMarkup() const {
  std::string out;
  for (const Run& r : runs) {
    std::string open;
    std::string close;
    const Style& s = r.style;
    if (s.headingLevel > 0) {
      const int points = kHeadingPoints[std::min(s.headingLevel, 6) - 1];
      open += "<span size=\"" + std::to_string(points * 1024) + "\" weight=\"bold\">";
      close.insert(0, "</span>");
    }
    if (s.link) {
      open += "<a href=\"" + escapeMarkup(*s.link) + "\">";
      close.insert(0, "</a>");
    }
    if (s.bold) {
      open += "<b>";
      close.insert(0, "</b>");
    }
    if (s.italic) {
      open += "<i>";
      close.insert(0, "</i>");
    }
    if (s.strikethrough) {
      open += "<s>";
      close.insert(0, "</s>");
    }
    if (s.code) {
      open += "<tt>";
      close.insert(0, "</tt>");
    }
    out += open + escapeMarkup(r.text) + close;
  }
  return out;
}

}  // namespace nb
