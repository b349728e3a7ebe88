#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Nimbaro/assistant/StyledText.hpp"

namespace nb {

// Turns the assistant's answer (Markdown with ticker markers and a follow-up block) into what
// the assistant view shows: styled text without the markers and the block, and the tickers the
// chart markers name. A pure function, applied to partial answers while they stream.
class MarkdownRenderer {
 public:
  MarkdownRenderer() = delete;

  struct RenderResult {
    StyledText attributed;
    // The chart markers' tickers, upper-cased, in document order, duplicates included.
    std::vector<std::string> chartTickers;
  };

  static constexpr std::string_view chartMarker = "NBCHART";
  static constexpr std::string_view agentMarker = "NBAGENT";

  // Never fails: text the Markdown reader cannot take comes back unstyled.
  static RenderResult render(std::string_view answer);
  // Removes every marker named `marker` ("{{NAME:TICKER…}}", the ticker of A–Z, 0–9, "." and
  // "-") from `text`; returns their tickers in document order.
  static std::vector<std::string> extractMarkers(std::string& text, std::string_view marker);
  // `text` without its first "<followups>…</followups>" block (tags in any letter case); an
  // unclosed block runs to the end. Unchanged (not trimmed) when there is none.
  static std::string stripFollowups(const std::string& text);
  // Reads Markdown into styled runs; false when the reader fails (`out` is then unspecified).
  static bool parseMarkdown(std::string_view markdown, StyledText& out);
  // The styled text of Markdown that has been freed of markers, follow-ups and outer white
  // space: parseMarkdown(), or the text unstyled when the reader fails.
  static StyledText renderMarkdown(std::string_view markdown);
};

}  // namespace nb
