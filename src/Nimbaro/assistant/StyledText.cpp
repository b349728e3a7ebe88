/*
 * Builds styled text as runs, each a string with one style, and writes it out for display.
 * append() keeps every run valid UTF-8 without NUL bytes and merges text into the last run when
 * the styles match. segments() cuts the text into pieces of limited bytes at line feeds, spaces or
 * character boundaries, keeping each run's style. breakingLongWords() puts zero-width spaces into
 * long words. pangoMarkup() writes the runs as Pango markup, opening and closing only the tags
 * that change from one run to the next.
 */
#include "Nimbaro/assistant/StyledText.hpp"

#include <algorithm>

#include "platform/foundation/MarkupEscaping.hpp"
#include "platform/foundation/Text.hpp"

namespace nb {

std::string StyledText::displayable(std::string_view text) {
  std::string out = text::replacingIllFormedUTF8(text);
  // A NUL is valid UTF-8, so it is replaced separately with U+FFFD.
  for (std::size_t at; (at = out.find('\0')) != std::string::npos;) out.replace(at, 1, "\uFFFD");
  return out;
}

namespace {

bool isDisplayable(std::string_view text) {
  return text.find('\0') == std::string_view::npos && text::isValidUTF8(text);
}

}  // namespace

void StyledText::append(std::string_view text, const Style& style) {
  if (text.empty()) return;
  std::string cleaned;
  if (!isDisplayable(text)) {
    cleaned = displayable(text);
    text = cleaned;
  }
  if (!runs.empty() && runs.back().style == style) {
    runs.back().text.append(text);  // the same link target, already checked
    return;
  }
  // A link target with bad bytes is cleaned into a copy of the style and the call repeated; that
  // call can then merge with a last run whose link was cleaned the same way.
  if (style.link && !isDisplayable(*style.link)) {
    Style clean = style;
    clean.link = displayable(*style.link);
    return append(text, clean);
  }
  runs.push_back({std::string(text), style});
}

void StyledText::append(std::string_view text) {
  append(text, Style{});
}

void StyledText::append(const StyledText& other) {
  for (const Run& r : other.runs) append(r.text, r.style);
}

std::string StyledText::plainText() const {
  std::string out;
  for (const Run& r : runs) out += r.text;
  return out;
}

std::vector<StyledText> StyledText::segments(std::size_t maxBytes) const {
  std::vector<StyledText> out;
  if (runs.empty()) return out;
  const std::string text = plainText();
  // Where each piece begins and ends in `text`.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  // At least 4 bytes, so the longest UTF-8 sequence always fits in one piece.
  maxBytes = std::max<std::size_t>(maxBytes, 4);
  for (std::size_t at = 0; at < text.size();) {
    if (text.size() - at <= maxBytes) {
      spans.emplace_back(at, text.size());
      break;
    }
    // One byte past the limit is included so that a line feed right after a full piece is used.
    // With maxBytes 10 and "0123456789\nabc", the first piece is the ten digits; the line feed
    // belongs to neither piece.
    const std::string_view window = std::string_view(text).substr(at, maxBytes + 1);
    std::size_t end = 0, next = 0;
    if (const std::size_t feed = window.rfind('\n'); feed != std::string_view::npos && feed > 0) {
      end = at + feed;
      next = end + 1;
    } else if (const std::size_t space = window.rfind(' ', maxBytes - 1);
               space != std::string_view::npos && space > 0) {
      end = next = at + space + 1;
    } else {
      end = at + maxBytes;
      // Not inside a UTF-8 sequence: back to its first byte.
      while (end > at + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
      next = end;
    }
    spans.emplace_back(at, end);
    at = next;
  }
  // Spans increase, so `run` and `runStart` only move forward, and each span is cut from the runs
  // that overlap it.
  std::size_t run = 0, runStart = 0;
  for (const auto& [begin, end] : spans) {
    StyledText piece;
    while (run < runs.size() && runStart + runs[run].text.size() <= begin) {
      runStart += runs[run].text.size();
      ++run;
    }
    for (std::size_t r = run, start = runStart; r < runs.size() && start < end;
         start += runs[r].text.size(), ++r) {
      const std::size_t from = std::max(begin, start) - start;
      const std::size_t to = std::min(end, start + runs[r].text.size()) - start;
      if (to > from) piece.runs.push_back({runs[r].text.substr(from, to - from), runs[r].style});
    }
    out.push_back(std::move(piece));
  }
  return out;
}

// The word and break counts carry across runs, and a break is never put before a continuation
// byte. With longerThan 3 and every 2, "abcdefg" becomes "abc", ZWSP, "de", ZWSP, "fg".
StyledText StyledText::breakingLongWords(std::size_t longerThan, std::size_t every) const {
  StyledText out;
  every = std::max<std::size_t>(every, 1);
  std::size_t word = 0;        // bytes since the last white space
  std::size_t sinceBreak = 0;  // bytes since the last break put in
  for (const Run& run : runs) {
    std::string text;
    text.reserve(run.text.size());
    for (const char c : run.text) {
      const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
      if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
        word = sinceBreak = 0;
      } else if (!continuation && word >= longerThan && sinceBreak >= every) {
        text += "\u200B";
        sinceBreak = 0;
      }
      ++word;
      ++sinceBreak;
      text += c;
    }
    out.runs.push_back({std::move(text), run.style});
  }
  return out;
}

std::string StyledText::escapeMarkup(std::string_view text) {
  // The markup reader turns a CR written as it is into a line feed (as XML does); written as a
  // character reference it stays the CR that the text holds.
  std::string out = markup::escaped(text);
  // The search restarts five bytes on, past the "&#13;" just written.
  for (std::size_t at = out.find('\r'); at != std::string::npos; at = out.find('\r', at + 5))
    out.replace(at, 1, "&#13;");
  return out;
}

namespace {

// Heading sizes in points, for levels 1 to 6 (the answer's own text is 13 points).
constexpr int kHeadingPoints[] = {20, 17, 15, 14, 13, 13};

// One tag of a run, outermost first: the heading's size, the link, then the inline styles.
struct Tag {
  enum Kind { heading, link, bold, italic, strike, code } kind;
  int level = 0;
  const std::string* href = nullptr;

  bool sameAs(const Tag& o) const {
    // Two links match only with equal targets, so adjacent runs with different targets close one
    // link and open another.
    return kind == o.kind && level == o.level && (kind != link || *href == *o.href);
  }
  std::string open() const {
    switch (kind) {
      case heading:
        // Pango sizes are in 1024ths of a point; for example, level 2 gives 17 × 1024 = 17408.
        // Levels outside 1 to 6 are clamped.
        return "<span size=\"" +
               std::to_string(kHeadingPoints[std::clamp(level, 1, 6) - 1] * 1024) +
               "\" weight=\"bold\">";
      case link:
        return "<a href=\"" + StyledText::escapeMarkup(*href) + "\">";
      case bold:
        return "<b>";
      case italic:
        return "<i>";
      case strike:
        return "<s>";
      case code:
        return "<tt>";
    }
    return {};
  }
  const char* close() const {
    switch (kind) {
      case heading:
        return "</span>";
      case link:
        return "</a>";
      case bold:
        return "</b>";
      case italic:
        return "</i>";
      case strike:
        return "</s>";
      case code:
        return "</tt>";
    }
    return "";
  }
};

std::vector<Tag> tagsOf(const StyledText::Style& s) {
  std::vector<Tag> tags;
  if (s.headingLevel > 0) tags.push_back({Tag::heading, s.headingLevel});
  if (s.link) tags.push_back({Tag::link, 0, &*s.link});
  if (s.bold) tags.push_back({Tag::bold});
  if (s.italic) tags.push_back({Tag::italic});
  if (s.strikethrough) tags.push_back({Tag::strike});
  if (s.code) tags.push_back({Tag::code});
  return tags;
}

}  // namespace

std::string StyledText::pangoMarkup() const {
  std::string out;
  std::vector<Tag> open;
  for (const Run& r : runs) {
    const std::vector<Tag> tags = tagsOf(r.style);
    std::size_t kept = 0;
    while (kept < open.size() && kept < tags.size() && open[kept].sameAs(tags[kept])) ++kept;
    while (open.size() > kept) {
      out += open.back().close();
      open.pop_back();
    }
    for (std::size_t i = kept; i < tags.size(); ++i) {
      out += tags[i].open();
      open.push_back(tags[i]);
    }
    out += escapeMarkup(r.text);
  }
  // Tags still open after the last run are closed innermost first.
  while (!open.empty()) {
    out += open.back().close();
    open.pop_back();
  }
  return out;
}

}  // namespace nb
