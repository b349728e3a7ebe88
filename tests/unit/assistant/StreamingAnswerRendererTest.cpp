// An answer rendered piece by piece as it streams in renders as the whole answer does, at every
// piece, wherever the pieces are cut; and its finished blocks are not read again.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Nimbaro/assistant/MarkdownRenderer.hpp"
#include "Nimbaro/assistant/StreamingAnswerRenderer.hpp"
#include "platform/foundation/Text.hpp"

namespace nb {
namespace {

using namespace std::string_view_literals;

// Answers whose pieces can be cut inside markers, links, code spans and fences, list items,
// quotes, tables and the follow-up block.
const std::string_view kStreamedAnswers[] = {
    "## NVDA at a glance\n\n**NVDA** carries a *BUY* signal. {{NBCHART:NVDA|1M}} and "
    "{{NBCHART:AMD|1M}}\n\n- Support near the 50-day average\n- Options flow leans bullish "
    "{{NBAGENT:NVDA|flow}}\n\n<followups>\n- What are the main risks?\n</followups>\nTail line."sv,
    "See [the filing](https://sec.example/a?b=1&c=2) and <https://x.example> or www.y.example "
    "and `RSI 61` with ``a ` b``.\n\nNext paragraph with [another](</a b>)."sv,
    "Intro\n\n- a\n\n- b\n\n  continued item\n\n* other list\n\nEnd\n\n1. one\n\n2. two\n\n"
    "10) ten\n\nAfter lists"sv,
    "- outer\n  - inner\n\n    deep text\n\nparagraph\n\n-\n\nempty item above"sv,
    "Code:\n\n```python\ndef f():\n    return 1\n\n\ndef g():\n    pass\n```\n\nAfter code\n\n"
    "~~~~\n~~~\ninside\n\nstill inside\n~~~~\n\nDone"sv,
    "An unclosed fence\n\n```\nline\n\nline after blank\n\nmore"sv,
    "  ```\nfence a few spaces in\n\nstill code\n```\n\nafter"sv,
    "1. step\n   ```bash\n   cmd\n\n   more\n   ```\n\nText after the list"sv,
    "> quoted\n\n> another quote\n>\n> - in a list\n\nplain\n\n| A | B |\n|---|---|\n| 1 |\n\n"
    "after table"sv,
    "Setext\n===\n\npara\n---\n\n***\n\n# Heading #\n\ntext"sv,
    "Line one\r\nline two\r\n\r\nSecond paragraph\r\n\r\n- item\r\n\r\nend\r"sv,
    "Defined [link][x] here.\n\nMore [x] text.\n\n[x]: https://ref.example \"title\"\n\nAfter"sv,
    "  \n\u00a0 Leading space\n\nText {{NBCHART:BRK.B}} {{NBCHART:nvda}} {{NBCHART:AAPL|a}b}} "
    "{{NBCHART:MSFT|{{NBCHART:TSLA}}"sv,
    "Answer <FollowUps>\n- one\n</FOLLOWUPS> rest\n\nA <followups>second</followups> block"sv,
    "Open block\n\n<followups>\n- still streaming"sv,
    "{{NBCHART:AMD}}\n\n{{NBAG{{NBCHART:X}}ENT:Y}}gone?\n\n{{NBCHART:ZZ"sv,
    "a\0b `c\0d` [e](<\0>) \xff\xfe bad\n\n```\n\0\n```\n\n&#0; &amp; &#x1F600; &bogus;"sv,
    "# \n\ntext after an empty heading\n\n#\n\n"sv,
    "Intro\n\n- a\nlazy\n\n\n   indented, in the item\n\nafter"sv,
    "&amp; &lt;\x1fg &#13; &#0; ;&#x110&md;&mdfash;4\0&rarr;\n\nCR &#13; in a later block"sv,
    "*An emphasis closed in [a link](b*)\n\n***\n\nnot emphasised"sv,
    "- item\n\n-\v\n\nafter"sv,
};

// Streamed keeps the whole answer so far, because update is given all of it and not only the
// newest piece.
struct Streamed {
  StreamingAnswerRenderer renderer;
  std::string answer;

  // Adds a piece; the streamed rendering must be the whole rendering of what arrived.
  void add(std::string_view piece) {
    answer += piece;
    renderer.update(answer);
    const MarkdownRenderer::RenderResult whole = MarkdownRenderer::render(answer);
    // An ASSERT inside add returns from add at the first mismatch. The callers wrap add in
    // ASSERT_NO_FATAL_FAILURE so that mismatch also stops the loop.
    ASSERT_EQ(renderer.attributed(), whole.attributed)
        << "after " << answer.size() << " bytes: " << renderer.attributed().plainText()
        << "\n---- whole ----\n"
        << whole.attributed.plainText();
    ASSERT_EQ(renderer.chartTickers(), whole.chartTickers) << "after " << answer.size();
  }
};

// Each answer is fed in two ways. One byte at a time passes through every prefix. Every split into
// two pieces gives n−1 runs for an answer of n bytes.
TEST(StreamingAnswerRendererTest, EveryPieceRendersAsTheWholeAnswerSoFar) {
  for (const std::string_view answer : kStreamedAnswers) {
    SCOPED_TRACE(std::string(answer));
    {
      SCOPED_TRACE("one byte a piece");
      Streamed s;
      // The one-byte view points at the loop's copy c, which is valid here because add appends it
      // to answer before returning.
      for (char c : answer) ASSERT_NO_FATAL_FAILURE(s.add(std::string_view(&c, 1)));
    }
    for (std::size_t cut = 1; cut < answer.size(); ++cut) {
      SCOPED_TRACE("two pieces cut at " + std::to_string(cut));
      Streamed s;
      ASSERT_NO_FATAL_FAILURE(s.add(answer.substr(0, cut)));
      ASSERT_NO_FATAL_FAILURE(s.add(answer.substr(cut)));
    }
  }
}

// blocks() holds the finished blocks and tail() the part still open. In the first case the
// paragraph, heading and list are finished, while "Last one" stays open though its line has ended.
TEST(StreamingAnswerRendererTest, FinishedBlocksAreKeptAndOnlyTheTailIsOpen) {
  struct Case {
    std::string_view answer;
    std::size_t blocks;
    std::string_view tail;
  } cases[] = {
      {"First paragraph.\n\n## Heading\n\n- a\n- b\n\nLast one\n", 3, "Last one"},
      {"First paragraph.\n\nLast line not ended", 0, ""},
      {"Para\n\n```\ncode\n\nstill code\n", 0, "Para\n\ncode\n\nstill code"},
      {"Para\n\n  ```\ncode\n\nstill code\n", 0, "Para\n\ncode\n\nstill code"},
      {"- a\n\n- b\n\nAfter\n", 1, "After"},
      {"[x]\n\n[x]: /u\n\nreads the whole answer", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.answer));
    Streamed s;
    for (char ch : c.answer) ASSERT_NO_FATAL_FAILURE(s.add(std::string_view(&ch, 1)));
    EXPECT_EQ(s.renderer.blocks().size(), c.blocks);
    // An empty expected tail means the case checks only the block count.
    if (!c.tail.empty()) {
      EXPECT_EQ(s.renderer.tail().plainText(), c.tail);
    }
  }
}

TEST(StreamingAnswerRendererTest, ChangesNameWhatTheViewRedraws) {
  StreamingAnswerRenderer r;
  // The second paragraph's first line is not complete, so "One" is not finished yet. It becomes
  // one new block once "Two\n" arrives.
  auto change = r.update("One\n\nTw");
  EXPECT_EQ(change.newBlocks, 0u) << "the line after the blank one is not complete yet";
  EXPECT_TRUE(change.tailChanged);
  change = r.update("One\n\nTwo\n");
  EXPECT_EQ(change.newBlocks, 1u);
  EXPECT_EQ(r.tail().plainText(), "Two");
  // An unclosed marker shows as text and changes only the tail; the tickers change once it closes.
  change = r.update("One\n\nTwo\n{{NBCHART:AA");
  EXPECT_EQ(change.newBlocks, 0u);
  EXPECT_TRUE(change.tailChanged) << "the unclosed marker shows as text";
  EXPECT_FALSE(change.tickersChanged);
  change = r.update("One\n\nTwo\n{{NBCHART:AAPL}}");
  EXPECT_TRUE(change.tickersChanged);
  EXPECT_EQ(r.chartTickers(), (std::vector<std::string>{"AAPL"}));
  // The same answer again reports no change of any kind.
  change = r.update("One\n\nTwo\n{{NBCHART:AAPL}}");
  EXPECT_FALSE(change.tailChanged || change.tickersChanged || change.restarted);

  // Text that does not extend the previous answer restarts the renderer. Its blocks are dropped
  // and the tickers change because AAPL is gone. An empty answer also restarts, leaving nothing
  // drawn.
  change = r.update("Another answer");
  EXPECT_TRUE(change.restarted);
  EXPECT_TRUE(change.tickersChanged);
  EXPECT_TRUE(r.blocks().empty());
  EXPECT_EQ(r.tail().plainText(), "Another answer");
  change = r.update("");
  EXPECT_TRUE(change.restarted);
  EXPECT_TRUE(r.attributed().empty());
}

}  // namespace
}  // namespace nb
