// Answer rendering: markers, the follow-up block, Markdown into styled runs, Pango markup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Nimbaro/assistant/MarkdownRenderer.hpp"
#include "platform/foundation/Text.hpp"

namespace nb {
namespace {

using Tickers = std::vector<std::string>;

// Each case gives the tickers in order and the text left once markers are removed. A chart marker
// yields its ticker only when well formed with an upper-case ticker, which may hold '.' or '-'.
// The label after '|' is dropped, and a repeated ticker is kept each time. Lower case, a '}' in
// the label, an empty ticker and an unclosed marker all stay as text. An NBAGENT marker is removed
// and gives no ticker. A marker inside the follow-up block still counts, though the block's text
// is cut.
TEST(MarkdownRendererTest, ChartMarkersGiveTickersAndLeaveTheText) {
  struct Case {
    const char* input;
    Tickers tickers;
    const char* text;
  } cases[] = {
      {"See {{NBCHART:NVDA|1M}} and {{NBCHART:AAPL}} then {{NBCHART:NVDA|YTD}}.",
       {"NVDA", "AAPL", "NVDA"},
       "See  and  then ."},
      {"{{NBCHART:BRK.B}} {{NBCHART:BF-B|x}}", {"BRK.B", "BF-B"}, ""},
      {"{{NBCHART:nvda}} stays", {}, "{{NBCHART:nvda}} stays"},
      {"{{NBCHART:AAPL|a}b}} stays", {}, "{{NBCHART:AAPL|a}b}} stays"},
      {"{{NBCHART:|label}} stays", {}, "{{NBCHART:|label}} stays"},
      {"agent {{NBAGENT:TSLA|scan}} gone", {}, "agent  gone"},
      {"unclosed {{NBCHART:AAPL and more", {}, "unclosed {{NBCHART:AAPL and more"},
      {"{{NBCHART:MSFT}}<followups>{{NBCHART:AMD}}</followups>", {"MSFT", "AMD"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // One render call gives both the tickers and the styled text; plainText drops the styles so
    // the cases compare only characters.
    auto result = MarkdownRenderer::render(c.input);
    EXPECT_EQ(result.chartTickers, c.tickers);
    EXPECT_EQ(result.attributed.plainText(), c.text);
  }
}

// Only the first follow-up block is cut, and its tags match in any letter case. A block with no
// closing tag is cut to the end, so a block still arriving never shows. When the cut reaches the
// end, the whitespace before it goes too: "Answer <FollowUps>a</FOLLOWUPS>" gives "Answer". Text
// before a block that is followed by more text keeps its spacing, and text with no block is left
// untouched, spaces included.
TEST(MarkdownRendererTest, TheFirstFollowUpBlockIsCut) {
  struct Case {
    const char* input;
    const char* output;
  } cases[] = {
      {"Answer\n<followups>\n- a\n</followups>\nTail", "Answer\n\nTail"},
      {"Answer <FollowUps>a</FOLLOWUPS>", "Answer"},
      {"Answer\n<followups>\n- still streaming", "Answer"},
      {"A <followups>1</followups> B <followups>2</followups>", "A  B <followups>2</followups>"},
      {"  no block  ", "  no block  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(MarkdownRenderer::stripFollowups(c.input), c.output);
  }
  // render makes the same cut before reading Markdown, so a half-streamed block is hidden in the
  // drawn answer too.
  EXPECT_EQ(
      MarkdownRenderer::render("Answer\n<followups>\n- still streaming").attributed.plainText(),
      "Answer");
}

TEST(MarkdownRendererTest, MarkdownBecomesStyledRuns) {
  using Style = StyledText::Style;
  // Markdown punctuation disappears and only contents remain. Each styled span is one run, and the
  // text between spans is an unstyled run. The blank line after the heading is its own "\n\n" run,
  // outside the heading's style.
  auto runs =
      MarkdownRenderer::render("## Title\n\n**bold** *it* `code` [link](https://x.test/a?b=1&c=2)")
          .attributed.runs;
  Style heading;
  heading.bold = true;
  heading.headingLevel = 2;
  Style bold;
  bold.bold = true;
  Style italic;
  italic.italic = true;
  Style code;
  code.code = true;
  Style link;
  // The link target is kept exactly as written, '&' included; escaping it is left to pangoMarkup.
  link.link = "https://x.test/a?b=1&c=2";
  EXPECT_EQ(runs, (std::vector<StyledText::Run>{{"Title", heading},
                                                {"\n\n", {}},
                                                {"bold", bold},
                                                {" ", {}},
                                                {"it", italic},
                                                {" ", {}},
                                                {"code", code},
                                                {" ", {}},
                                                {"link", link}}));
}

// A blank line keeps a paragraph break of "\n\n", while a lone newline becomes a space. Bullets
// become U+2022, indented two spaces per nesting level. An ordered list keeps its own start
// number, 3 rather than 1. A loose list is drawn with one line per item. A fence keeps only its
// content. A table joins cells with " | " and drops its separator row. Entities are decoded, raw
// HTML stays as text, and whitespace alone renders as nothing.
TEST(MarkdownRendererTest, BlocksGetLineBreaksBulletsAndNumbers) {
  struct Case {
    const char* input;
    const char* text;
  } cases[] = {
      {"one\n\ntwo", "one\n\ntwo"},
      {"soft\nbreak", "soft break"},
      {"- a\n- b\n  - c", "\u2022 a\n\u2022 b\n  \u2022 c"},
      {"3. x\n4. y", "3. x\n4. y"},
      {"Intro\n\n- a\n\n- b\n\nEnd", "Intro\n\n\u2022 a\n\u2022 b\n\nEnd"},
      {"```\nint x;\n```", "int x;"},
      {"| A | B |\n|---|---|\n| 1 | 2 |", "A | B\n1 | 2"},
      {"&amp; &lt;tag&gt; &#x41; &#66;", "& <tag> A B"},
      {"<b>raw</b> & <followups", "<b>raw</b> & <followups"},
      {"", ""},
      {"   \n\n  ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(MarkdownRenderer::render(c.input).attributed.plainText(), c.text);
  }
  // Empty input gives styled text with no runs at all, not a run holding an empty string, and no
  // tickers.
  auto empty = MarkdownRenderer::render("");
  EXPECT_TRUE(empty.attributed.empty());
  EXPECT_TRUE(empty.chartTickers.empty());
}

// Input that is not well formed must still give some text. An unclosed "**" stays literal instead
// of making the rest bold.
TEST(MarkdownRendererTest, TextThatIsNotWellFormedStillRenders) {
  const char* inputs[] = {"**open bold", "[broken](",        "```\nunclosed fence",
                          "* ",          "\x01\x02 control", "\xff\xfe invalid UTF-8"};
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    auto result = MarkdownRenderer::render(input);
    EXPECT_FALSE(result.attributed.plainText().empty());
  }
  EXPECT_EQ(MarkdownRenderer::render("**open bold").attributed.plainText(), "**open bold");
}

// The answer's text, its quotes, and the '&' in a link target are all escaped. "<i>" inside bold
// text comes out as text within <b>, so tags written in an answer never become markup.
TEST(MarkdownRendererTest, PangoMarkupEscapesEverythingFromTheAnswer) {
  auto markup =
      MarkdownRenderer::render("a < b && c > \"d\" 'e' **<i>x</i>** [l](https://h.test/?a=1&b=2)")
          .attributed.pangoMarkup();
  EXPECT_EQ(markup,
            "a &lt; b &amp;&amp; c &gt; &quot;d&quot; &apos;e&apos; <b>&lt;i&gt;x&lt;/i&gt;</b> "
            "<a href=\"https://h.test/?a=1&amp;b=2\">l</a>");
}

TEST(MarkdownRendererTest, HeadingsAndCodeGetTheirOwnMarkup) {
  // Pango counts size in 1024ths of a point, so 20480 draws the level-1 heading at 20 points. A
  // strikethrough becomes <s> and inline code becomes <tt>, with the code's '<' still escaped.
  EXPECT_EQ(MarkdownRenderer::render("# Big").attributed.pangoMarkup(),
            "<span size=\"20480\" weight=\"bold\"><b>Big</b></span>");
  EXPECT_EQ(MarkdownRenderer::render("~~no~~ `a<b`").attributed.pangoMarkup(),
            "<s>no</s> <tt>a&lt;b</tt>");
}

// A NUL or a byte that is not UTF-8 anywhere in the answer (text, code, link target) is drawn
// as U+FFFD: a label's text ends at a NUL, and Pango refuses markup that is not UTF-8.
TEST(MarkdownRendererTest, NulAndIllFormedBytesAreDrawnAsReplacementCharacters) {
  using namespace std::string_view_literals;
  struct Case {
    // The sv literals keep the embedded NUL bytes that a const char* would end at. text is the
    // expected plainText and markup is the expected pangoMarkup.
    std::string_view input;
    std::string_view text;
    std::string_view markup;
  } cases[] = {
      {"`a\0b` rest"sv, "a\uFFFDb rest", "<tt>a\uFFFDb</tt> rest"},
      {"`ab` rest"sv, "ab rest", "<tt>ab</tt> rest"},
      {"[a](<\0>) rest"sv, "a rest", "<a href=\"\uFFFD\">a</a> rest"},
      {"[a](<x\0y>) rest"sv, "a rest", "<a href=\"x\uFFFDy\">a</a> rest"},
      {"[a](<x>) rest"sv, "a rest", "<a href=\"x\">a</a> rest"},
      {"a\0b"sv, "a\uFFFDb", "a\uFFFDb"},
      {"```\nx\0y\n```\nrest"sv, "x\uFFFDy\n\nrest", "<tt>x\uFFFDy</tt>\n\nrest"},
      {"bad \xff\xfe end"sv, "bad \uFFFD\uFFFD end", "bad \uFFFD\uFFFD end"},
      {"`\xe2\x82` and [l](<\xc3>)"sv, "\uFFFD and l",
       "<tt>\uFFFD</tt> and <a href=\"\uFFFD\">l</a>"},
      {"&#0; &#x110000;"sv, "\uFFFD \uFFFD", "\uFFFD \uFFFD"},
      // A CR written as it is would be read back from the markup as a line feed.
      {"a &#13; b"sv, "a \r b", "a &#13; b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    const StyledText styled = MarkdownRenderer::render(c.input).attributed;
    EXPECT_EQ(styled.plainText(), c.text);
    const std::string markup = styled.pangoMarkup();
    EXPECT_EQ(markup, c.markup);
    // Each case also checks that the markup holds no NUL and is valid UTF-8. A truncated sequence
    // such as \xe2\x82 gives a single U+FFFD, while \xff\xfe gives two.
    EXPECT_EQ(markup.find('\0'), std::string::npos);
    EXPECT_TRUE(text::isValidUTF8(markup));
  }
}

// Nesting and repetition do not multiply the answer: lists deeper than eight levels are drawn
// at the eighth level's indent, short table rows are not padded with separators, and a link
// target is carried by a bounded number of runs.
TEST(MarkdownRendererTest, RenderedSizeStaysProportionalToTheAnswer) {
  // nested(3) is "- - - x", a list item whose content opens the next list, depth levels deep.
  auto nested = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "- ";
    return s + "x";
  };
  // When there is no newline, rfind gives npos, and npos + 1 wraps to 0, so the whole text is
  // taken.
  auto lastLine = [](const std::string& s) { return s.substr(s.rfind('\n') + 1); };
  // Depth 8 draws its bullet after 14 spaces, while depth 9 and depth 10 both stop at 16.
  EXPECT_EQ(lastLine(MarkdownRenderer::render(nested(8)).attributed.plainText()),
            std::string(14, ' ') + "\u2022 x");
  EXPECT_EQ(lastLine(MarkdownRenderer::render(nested(9)).attributed.plainText()),
            std::string(16, ' ') + "\u2022 x");
  EXPECT_EQ(lastLine(MarkdownRenderer::render(nested(10)).attributed.plainText()),
            std::string(16, ' ') + "\u2022 x");

  std::string wideHeader = "|";
  for (int i = 0; i < 100; ++i) wideHeader += " h |";
  wideHeader += "\n|";
  for (int i = 0; i < 100; ++i) wideHeader += "---|";
  // Cells missing from a row are not padded. "| 1 |" gives just "1" and "| 3 | |" gives "3", while
  // an empty cell before a filled one keeps its separator, as in " | 2".
  EXPECT_EQ(MarkdownRenderer::render("| a | | c |\n|---|---|---|\n| 1 |\n| | 2 |\n| 3 | |")
                .attributed.plainText(),
            "a |  | c\n1\n | 2\n3");

  // references uses one 1001-byte target 2000 times. Copying that target into every link would
  // carry about 2,002,000 link bytes. The input is 7008 bytes, so 64 times it is only 448,512.
  std::string references = "[x]: /" + std::string(1000, 'u') + "\n\n";
  for (int i = 0; i < 2000; ++i) references += "[x]";
  std::string styledLink = "[";
  for (int i = 0; i < 500; ++i) styledLink += "*a*b";
  styledLink += "](/" + std::string(1000, 'u') + ")";
  std::string shortRows = wideHeader;
  for (int i = 0; i < 2000; ++i) shortRows += "\nx";

  // The other inputs are 2000 nested levels, 1000 emphasis spans inside one long link, and 2000
  // one-cell rows under a 100-column header.
  for (const std::string& input : {nested(2000), references, styledLink, shortRows}) {
    SCOPED_TRACE(input.substr(0, 40));
    const StyledText styled = MarkdownRenderer::render(input).attributed;
    EXPECT_LT(styled.plainText().size(), 16 * input.size());
    EXPECT_LT(styled.pangoMarkup().size(), 64 * input.size());
    std::size_t linkBytes = 0;
    for (const auto& run : styled.runs) linkBytes += run.style.link ? run.style.link->size() : 0;
    EXPECT_LT(linkBytes, 64 * input.size());
  }
}

// A list item with nothing in it, or a code block with nothing in it, leaves the blocks around
// it as they are.
TEST(MarkdownRendererTest, EmptyBlocksLeaveTheirNeighboursAlone) {
  // A list item with nothing in it still draws its bullet and a space, and the paragraph break
  // after it stays.
  EXPECT_EQ(MarkdownRenderer::render("-\n\npara").attributed.plainText(), "\u2022 \n\npara");
  // &#10; puts a line feed into the first paragraph. The empty fence adds nothing, so "a " is
  // followed by that line feed and one paragraph break before "b".
  EXPECT_EQ(MarkdownRenderer::render("a &#10;\n\n```\n```\n\nb").attributed.plainText(),
            "a \n\n\nb");
  // A fence holding only blank lines vanishes as well, leaving a single break between "a" and "b".
  EXPECT_EQ(MarkdownRenderer::render("a\n\n```\n\n\n```\n\nb").attributed.plainText(), "a\n\nb");
}

// The reader leaves an emphasis open when its closing mark stands in a link's target; the
// style ends with the paragraph and does not go on into the blocks after it.
TEST(MarkdownRendererTest, AStyleLeftOpenEndsWithItsBlock) {
  StyledText::Style italic;
  italic.italic = true;
  StyledText::Style link = italic;
  link.link = "b*";
  // "***" after the paragraph is a thematic break drawn as three em dashes (U+2014), and it is
  // unstyled. The link inherits the open italic and adds its own target "b*".
  EXPECT_EQ(MarkdownRenderer::render("*open [a link](b*)\n\n***\n\nplain").attributed.runs,
            (std::vector<StyledText::Run>{
                {"open ", italic}, {"a link", link}, {"\n\n\u2014\u2014\u2014\n\nplain", {}}}));
}

}  // namespace
}  // namespace nb
