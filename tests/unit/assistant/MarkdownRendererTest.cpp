// Answer rendering: markers, the follow-up block, Markdown into styled runs, Pango markup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Nimbaro/assistant/MarkdownRenderer.hpp"

namespace nb {
namespace {

using Tickers = std::vector<std::string>;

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
    auto result = MarkdownRenderer::render(c.input);
    EXPECT_EQ(result.chartTickers, c.tickers);
    EXPECT_EQ(result.attributed.plainText(), c.text);
  }
}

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
  EXPECT_EQ(
      MarkdownRenderer::render("Answer\n<followups>\n- still streaming").attributed.plainText(),
      "Answer");
}

TEST(MarkdownRendererTest, MarkdownBecomesStyledRuns) {
  using Style = StyledText::Style;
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
  auto empty = MarkdownRenderer::render("");
  EXPECT_TRUE(empty.attributed.empty());
  EXPECT_TRUE(empty.chartTickers.empty());
}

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

TEST(MarkdownRendererTest, PangoMarkupEscapesEverythingFromTheAnswer) {
  auto markup =
      MarkdownRenderer::render("a < b && c > \"d\" 'e' **<i>x</i>** [l](https://h.test/?a=1&b=2)")
          .attributed.pangoMarkup();
  EXPECT_EQ(markup,
            "a &lt; b &amp;&amp; c &gt; &quot;d&quot; &apos;e&apos; <b>&lt;i&gt;x&lt;/i&gt;</b> "
            "<a href=\"https://h.test/?a=1&amp;b=2\">l</a>");
}

TEST(MarkdownRendererTest, HeadingsAndCodeGetTheirOwnMarkup) {
  EXPECT_EQ(MarkdownRenderer::render("# Big").attributed.pangoMarkup(),
            "<span size=\"20480\" weight=\"bold\"><b>Big</b></span>");
  EXPECT_EQ(MarkdownRenderer::render("~~no~~ `a<b`").attributed.pangoMarkup(),
            "<s>no</s> <tt>a&lt;b</tt>");
}

}  // namespace
}  // namespace nb
