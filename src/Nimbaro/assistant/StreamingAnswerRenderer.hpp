#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Nimbaro/assistant/FollowupsCutter.hpp"
#include "Nimbaro/assistant/MarkdownBlockCuts.hpp"
#include "Nimbaro/assistant/MarkdownRenderer.hpp"
#include "Nimbaro/assistant/MarkerScanner.hpp"
#include "Nimbaro/assistant/StyledText.hpp"

namespace nb {

// MarkdownRenderer::render() for an answer that streams in: each piece costs about the piece
// and the answer's last, still open block, not the whole answer. The answer's finished blocks
// keep the styled text they got when they finished; only the open tail is read again.
//
// Joined as render() joins blocks (a blank line between two that show text), blocks() and
// tail() are exactly render()'s styled text of the same answer, and chartTickers() its
// tickers. A block is finished only where nothing that can follow changes how it renders:
// after a blank line, in front of a line at the left margin that begins a block of its own
// (MarkdownBlockCuts), when the text before renders alone as it renders with that line, as
// the line stands and as it renders while it ends the answer (trimmed of its white space).
// Link reference definitions ("[x]: …") reach back over the whole answer: an answer that
// has one is read whole, as one open tail.
class StreamingAnswerRenderer {
 public:
  struct Change {
    bool restarted = false;     // the blocks shown before are gone (another answer, or merged)
    std::size_t newBlocks = 0;  // blocks() gained this many at its end
    bool tailChanged = false;
    bool tickersChanged = false;
  };

  // Renders `answer`. When it is the answer of the last call grown at its end, only what
  // grew is read; any other text starts over.
  Change update(std::string_view answer);

  // The finished blocks that show text, in order.
  const std::vector<StyledText>& blocks() const { return blocks_; }
  // The rest of the answer, still open.
  const StyledText& tail() const { return tail_; }
  const std::vector<std::string>& chartTickers() const { return chartTickers_; }
  // Blocks and tail joined: equal to MarkdownRenderer::render(answer).attributed.
  StyledText attributed() const;

  // How two texts that render alone are joined: a blank line between them when both show
  // text, as the reader separates two blocks.
  static void join(StyledText& into, const StyledText& next);

 private:
  void reset();
  // Takes the grown part of the answer through the marker, follow-up and white-space steps.
  void take(std::string_view more);
  // Finishes the blocks that end in front of the candidate lines read so far.
  void cutBlocks(Change& change);
  void collapse(Change& change);

  std::string answer_;  // the answer read so far
  MarkerScanner charts_{MarkdownRenderer::chartMarker};
  MarkerScanner agents_{MarkdownRenderer::agentMarker};
  FollowupsCutter followups_;
  std::vector<std::string> finalTickers_;  // of the chart markers already final
  // White space at the start of the shown text is trimmed; until something else came, what
  // came waits here.
  bool started_ = false;
  std::string leading_;
  // The shown text as far as it is final (markers and follow-ups out, trimmed at its start).
  std::string text_;
  std::size_t definitionsCheckedTo_ = 0;
  bool hasDefinitions_ = false;
  MarkdownBlockCuts cuts_;
  std::size_t tailStart_ = 0;  // where the open tail begins in text_

  std::vector<StyledText> blocks_;
  std::string tailSource_;
  StyledText tail_;
  std::vector<std::string> chartTickers_;
};

}  // namespace nb
