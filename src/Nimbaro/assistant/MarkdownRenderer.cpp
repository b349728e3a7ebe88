#include "Nimbaro/assistant/MarkdownRenderer.hpp"

#include <md4c.h>

#include <algorithm>

#include "Nimbaro/assistant/MarkerScanner.hpp"
#include "platform/foundation/Text.hpp"

namespace nb {

namespace {

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void appendUTF8(std::string& out, unsigned cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The text an entity stands for: numeric ones and the common named ones; any other is kept
// as written.
std::string decodeEntity(std::string_view entity) {
  if (entity.size() > 3 && entity[1] == '#') {
    unsigned cp = 0;
    const bool hex = entity[2] == 'x' || entity[2] == 'X';
    for (std::size_t i = hex ? 3 : 2; i + 1 < entity.size(); ++i) {
      const char c = entity[i];
      const unsigned digit = c >= '0' && c <= '9'   ? unsigned(c - '0')
                             : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                             : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
                                                    : 99;
      if (digit >= (hex ? 16u : 10u) || cp > 0x10FFFF) return std::string(entity);
      cp = cp * (hex ? 16 : 10) + digit;
    }
    std::string out;
    appendUTF8(out, cp);
    return out;
  }
  static const std::pair<std::string_view, std::string_view> named[] = {
      {"&amp;", "&"},         {"&lt;", "<"},         {"&gt;", ">"},          {"&quot;", "\""},
      {"&apos;", "'"},        {"&nbsp;", "\u00a0"},  {"&mdash;", "\u2014"},  {"&ndash;", "\u2013"},
      {"&hellip;", "\u2026"}, {"&copy;", "\u00a9"},  {"&reg;", "\u00ae"},    {"&trade;", "\u2122"},
      {"&rarr;", "\u2192"},   {"&larr;", "\u2190"},  {"&middot;", "\u00b7"}, {"&bull;", "\u2022"},
      {"&euro;", "\u20ac"},   {"&pound;", "\u00a3"}, {"&yen;", "\u00a5"},    {"&times;", "\u00d7"},
  };
  for (const auto& [name, value] : named) {
    if (entity == name) return std::string(value);
  }
  return std::string(entity);
}

// Collects md4c's events into styled runs, with line breaks between blocks, bullets or numbers
// in front of list items and " | " between table cells. What it writes stays proportional to
// the Markdown it reads, however the Markdown is nested or repeats itself.
class RunBuilder {
 public:
  // Lists nested deeper than this are drawn at this depth: the indent in front of every item
  // would otherwise grow with the depth, and a few kilobytes of "- - - …" give megabytes.
  static constexpr std::size_t maxListIndent = 8;
  // A link is drawn on at most this many runs of its text (each run carries the target).
  static constexpr int maxRunsPerLink = 16;

  RunBuilder(StyledText& out, std::size_t markdownSize)
      : out_(out), linkBudget_(maxRunsPerLink * 3 * markdownSize + 4096) {}

  int enterBlock(MD_BLOCKTYPE type, void* detail) {
    closeSpans();
    switch (type) {
      case MD_BLOCK_DOC:
        break;
      case MD_BLOCK_UL:
      case MD_BLOCK_OL: {
        List list;
        list.ordered = type == MD_BLOCK_OL;
        if (list.ordered) list.next = static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start;
        requestBreak(lists_.empty() ? 2 : 1);
        lists_.push_back(list);
        break;
      }
      case MD_BLOCK_LI: {
        requestBreak(1);
        std::string marker(2 * std::min(lists_.size() - 1, maxListIndent), ' ');
        if (!lists_.empty() && lists_.back().ordered) {
          marker += std::to_string(lists_.back().next++) + ". ";
        } else {
          marker += "\u2022 ";
        }
        emit(marker, StyledText::Style{});
        atItemStart_ = true;
        break;
      }
      case MD_BLOCK_H:
        requestBreak(2);
        style_.headingLevel = static_cast<int>(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level);
        break;
      case MD_BLOCK_CODE:
        requestBreak(2);
        ++codeBlock_;
        codeText_.clear();
        break;
      case MD_BLOCK_HR:
        requestBreak(2);
        emit("\u2014\u2014\u2014", StyledText::Style{});
        break;
      case MD_BLOCK_TR:
        requestBreak(1);
        firstCell_ = true;
        cellSeparators_ = 0;
        break;
      case MD_BLOCK_TH:
      case MD_BLOCK_TD:
        // Written in front of the next cell that has text: the reader fills short rows up to
        // the header's width with empty cells, which would give a " | " each.
        if (!firstCell_) ++cellSeparators_;
        firstCell_ = false;
        if (type == MD_BLOCK_TH) ++headerCell_;
        break;
      case MD_BLOCK_TABLE:
      case MD_BLOCK_QUOTE:
      case MD_BLOCK_P:
      case MD_BLOCK_HTML:
        if (atItemStart_) break;
        requestBreak(lists_.empty() ? 2 : 1);
        break;
      default:
        break;
    }
    return 0;
  }

  int leaveBlock(MD_BLOCKTYPE type, void*) {
    closeSpans();
    switch (type) {
      case MD_BLOCK_UL:
      case MD_BLOCK_OL:
        if (!lists_.empty()) lists_.pop_back();
        break;
      case MD_BLOCK_H:
        style_.headingLevel = 0;
        break;
      case MD_BLOCK_LI:
        atItemStart_ = false;
        break;
      case MD_BLOCK_CODE: {
        // The block's own line breaks at its end go; an empty block writes nothing.
        --codeBlock_;
        std::string code = std::move(codeText_);
        codeText_.clear();
        while (!code.empty() && code.back() == '\n') code.pop_back();
        StyledText::Style style;
        style.code = true;
        emit(code, style);
        break;
      }
      case MD_BLOCK_TR:
        cellSeparators_ = 0;
        break;
      case MD_BLOCK_TH:
        --headerCell_;
        break;
      default:
        break;
    }
    return 0;
  }

  int enterSpan(MD_SPANTYPE type, void* detail) {
    switch (type) {
      case MD_SPAN_EM:
        ++italic_;
        break;
      case MD_SPAN_STRONG:
        ++bold_;
        break;
      case MD_SPAN_CODE:
        ++code_;
        break;
      case MD_SPAN_DEL:
        ++strike_;
        break;
      case MD_SPAN_A: {
        const MD_ATTRIBUTE& href = static_cast<MD_SPAN_A_DETAIL*>(detail)->href;
        // Once the targets have used up what runs may carry, a link is drawn as plain text
        // (without reading its target again for each of many references to it).
        Link link;
        link.drawn = href.size <= linkBudget_;
        if (link.drawn) link.target = attributeText(href);
        links_.push_back(std::move(link));
        break;
      }
      default:
        break;
    }
    return 0;
  }

  int leaveSpan(MD_SPANTYPE type, void*) {
    switch (type) {
      case MD_SPAN_EM:
        if (italic_ > 0) --italic_;
        break;
      case MD_SPAN_STRONG:
        if (bold_ > 0) --bold_;
        break;
      case MD_SPAN_CODE:
        if (code_ > 0) --code_;
        break;
      case MD_SPAN_DEL:
        if (strike_ > 0) --strike_;
        break;
      case MD_SPAN_A:
        if (!links_.empty()) links_.pop_back();
        break;
      default:
        break;
    }
    return 0;
  }

  int text(MD_TEXTTYPE type, std::string_view t) {
    if (codeBlock_ > 0) {
      // In code blocks this reader gives a NUL twice: as its own event and again at the start
      // of the text that follows.
      if (type == MD_TEXT_NULLCHAR) {
        codeText_ += "\uFFFD";
        afterCodeNul_ = true;
        return 0;
      }
      if (afterCodeNul_ && !t.empty() && t.front() == '\0') t.remove_prefix(1);
      afterCodeNul_ = false;
      codeText_ += t;
      return 0;
    }
    switch (type) {
      case MD_TEXT_NULLCHAR:
        emit("\uFFFD", current());
        break;
      case MD_TEXT_BR:
        emit("\n", current());
        break;
      case MD_TEXT_SOFTBR:
        emit(codeBlock_ ? "\n" : " ", current());
        break;
      case MD_TEXT_ENTITY:
        emit(decodeEntity(t), current());
        break;
      default:
        emit(t, current());
        break;
    }
    return 0;
  }

 private:
  struct List {
    bool ordered = false;
    unsigned next = 1;
  };

  static std::string attributeText(const MD_ATTRIBUTE& a) {
    std::string out;
    for (int i = 0; a.substr_offsets && a.substr_offsets[i] < a.size; ++i) {
      std::string_view piece(a.text + a.substr_offsets[i],
                             a.substr_offsets[i + 1] - a.substr_offsets[i]);
      switch (a.substr_types[i]) {
        case MD_TEXT_ENTITY:
          out += decodeEntity(piece);
          break;
        case MD_TEXT_NULLCHAR:
          out += "\uFFFD";
          break;
        default:
          out += piece;
          break;
      }
    }
    return StyledText::displayable(out);
  }

  struct Link {
    std::string target;
    int runs = 0;       // runs drawn with this link so far
    bool drawn = true;  // false once the link goes on as plain text
  };

  StyledText::Style current() const {
    StyledText::Style s;
    s.bold = bold_ > 0 || headerCell_ > 0 || style_.headingLevel > 0;
    s.italic = italic_ > 0;
    s.code = code_ > 0 || codeBlock_ > 0;
    s.strikethrough = strike_ > 0;
    s.headingLevel = style_.headingLevel;
    if (!links_.empty() && links_.back().drawn) s.link = links_.back().target;
    return s;
  }

  // Spans stand within one block, but this reader leaves some open (an emphasis whose closing
  // mark it had read inside a link target): none of them goes on into the next block, where
  // the text would take a style it does not have, and render differently in front of other
  // blocks than alone.
  void closeSpans() {
    bold_ = italic_ = code_ = strike_ = 0;
    links_.clear();
  }

  void requestBreak(int lines) {
    if (!hasText_) return;
    pendingBreak_ = std::max(pendingBreak_, lines);
  }

  void emit(std::string_view t, StyledText::Style s) {
    if (t.empty()) return;
    if (pendingBreak_ > 0) {
      out_.append(pendingBreak_ == 2 ? "\n\n" : "\n", StyledText::Style{});
      pendingBreak_ = 0;
    }
    for (; cellSeparators_ > 0; --cellSeparators_) out_.append(" | ", StyledText::Style{});
    if (s.link && (out_.runs.empty() || out_.runs.back().style != s)) {
      // A new run carries the target: within the limits, else the text goes on without it.
      Link& link = links_.back();
      if (link.runs < maxRunsPerLink && s.link->size() <= linkBudget_) {
        ++link.runs;
        linkBudget_ -= s.link->size();
      } else {
        link.drawn = false;
        s.link.reset();
      }
    }
    out_.append(t, s);
    hasText_ = true;
    atItemStart_ = false;
  }

  StyledText& out_;
  StyledText::Style style_;
  std::vector<List> lists_;
  std::vector<Link> links_;
  // Bytes of link targets that runs may still carry: references can give one long target to
  // any number of short links.
  std::size_t linkBudget_;
  std::string codeText_;  // the open code block's text, written when it closes
  bool afterCodeNul_ = false;
  int bold_ = 0, italic_ = 0, code_ = 0, strike_ = 0, codeBlock_ = 0;
  int headerCell_ = 0;  // inside a table's header cell: bold
  int cellSeparators_ = 0;
  int pendingBreak_ = 0;
  bool hasText_ = false;
  bool atItemStart_ = false;
  bool firstCell_ = true;
};

}  // namespace

bool MarkdownRenderer::parseMarkdown(std::string_view markdown, StyledText& out) {
  RunBuilder builder(out, markdown.size());
  MD_PARSER parser{};
  parser.abi_version = 0;
  parser.flags = MD_DIALECT_GITHUB | MD_FLAG_NOHTML;
  parser.enter_block = [](MD_BLOCKTYPE t, void* d, void* u) {
    return static_cast<RunBuilder*>(u)->enterBlock(t, d);
  };
  parser.leave_block = [](MD_BLOCKTYPE t, void* d, void* u) {
    return static_cast<RunBuilder*>(u)->leaveBlock(t, d);
  };
  parser.enter_span = [](MD_SPANTYPE t, void* d, void* u) {
    return static_cast<RunBuilder*>(u)->enterSpan(t, d);
  };
  parser.leave_span = [](MD_SPANTYPE t, void* d, void* u) {
    return static_cast<RunBuilder*>(u)->leaveSpan(t, d);
  };
  parser.text = [](MD_TEXTTYPE t, const MD_CHAR* s, MD_SIZE n, void* u) {
    return static_cast<RunBuilder*>(u)->text(t, std::string_view(s, n));
  };
  return md_parse(markdown.data(), static_cast<MD_SIZE>(markdown.size()), &parser, &builder) == 0;
}

std::vector<std::string> MarkdownRenderer::extractMarkers(std::string& text,
                                                          std::string_view marker) {
  std::vector<std::string> tickers;
  std::string out;
  out.reserve(text.size());
  MarkerScanner::scan(text, "{{" + std::string(marker) + ":", true, out, tickers);
  text = std::move(out);
  return tickers;
}

std::string MarkdownRenderer::stripFollowups(const std::string& text) {
  static constexpr std::string_view open = "<followups>";
  static constexpr std::string_view close = "</followups>";
  const std::string lower = asciiLower(text);
  const std::size_t start = lower.find(open);
  if (start == std::string::npos) return text;
  const std::size_t end = lower.find(close, start + open.size());
  std::string out = text;
  out.erase(start, end == std::string::npos ? std::string::npos : end + close.size() - start);
  return text::trimmingWhitespaceAndNewlines(out);
}

MarkdownRenderer::RenderResult MarkdownRenderer::render(std::string_view answer) {
  RenderResult result;
  std::string copy(answer);
  result.chartTickers = extractMarkers(copy, chartMarker);
  (void)extractMarkers(copy, agentMarker);
  copy = text::trimmingWhitespaceAndNewlines(stripFollowups(copy));
  result.attributed = renderMarkdown(copy);
  return result;
}

StyledText MarkdownRenderer::renderMarkdown(std::string_view markdown) {
  StyledText styled;
  if (markdown.empty()) return styled;
  if (parseMarkdown(markdown, styled)) return styled;
  StyledText plain;
  plain.append(markdown);
  return plain;
}

}  // namespace nb
