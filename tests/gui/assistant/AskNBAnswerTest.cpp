// The answer in the real panel: streamed in pieces cut inside markers, links, code spans, list
// items and the follow-up block, it shows at every piece what the whole answer so far renders
// to, in the same lines as one label holding the whole answer, and as the answer given at once.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Nimbaro/assistant/MarkdownRenderer.hpp"
#include "gui/assistant/AskNBPanelFixture.hpp"
#include "support/AccessibilityTree.hpp"

namespace nb {
namespace {

using test::buttonWithText;
using test::findAll;

// The answer, cut into its pieces at "¦".
constexpr std::string_view kPiecesOfAnswer =
    "## NVDA at a gl¦ance\n\n**NVDA** carr¦ies a *BUY* signal (P/E > 40 & rising). "
    "{{NBCH¦ART:NVDA|1M}} and {{NBCHART:A¦MD|1M}¦}\n\nSee [the fi¦ling](https://sec.ex¦ample/a) "
    "and `RS¦I 61`.\n\n- Supp¦ort near the 50-day average\n- Options fl¦ow leans bullish\n\n"
    "```\nclose 131.20\n\nvol 1.2M\n``¦`\n\n1. Watch the *earn¦ings* date\n\nLast para¦graph.\n\n"
    "<follo¦wups>\n- What are the main risks?\n</followups>";

std::vector<std::string> piecesOf(std::string_view text) {
  std::vector<std::string> pieces(1);
  for (std::size_t at = 0; at < text.size();) {
    if (text.substr(at, 2) == "\u00a6") {
      pieces.emplace_back();
      at += 2;
    } else {
      pieces.back() += text[at++];
    }
  }
  return pieces;
}

class AskNBAnswerTest : public test::AskNBPanelFixture {
 protected:
  std::vector<Gtk::Label*> answerLabels() {
    std::vector<Gtk::Label*> labels;
    for (auto* label : findAll<Gtk::Label>(window())) {
      if (label->has_css_class("asknb-answer-block") && label->is_drawable()) {
        labels.push_back(label);
      }
    }
    return labels;
  }
  // The answer's text as its labels show it: each label after the first begins with the
  // line break that, with the one ending the label before, makes the blank line between.
  std::string shownAnswer() {
    std::string out;
    for (auto* label : answerLabels()) out += (out.empty() ? "" : "\n") + label->get_text();
    return out;
  }
  Gtk::Widget& answerContent() {
    Gtk::Widget* content = nullptr;
    for (auto* w : findAll<Gtk::Box>(window())) {
      if (w->has_css_class("asknb-answer-text")) content = w;
    }
    EXPECT_TRUE(content);
    return *content;
  }
  static int heightAt(Gtk::Widget& w, int width) {
    int minimum = 0, natural = 0, minBaseline = 0, natBaseline = 0;
    w.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, minBaseline, natBaseline);
    return natural;
  }
};

TEST_F(AskNBAnswerTest, AStreamedAnswerShowsAsTheWholeAnswerDoes) {
  showPanel();
  const std::vector<std::string> pieces = piecesOf(kPiecesOfAnswer);
  ASSERT_GE(pieces.size(), 15u);
  std::string answer;
  for (const std::string& piece : pieces) {
    answer += piece;
    model().answer = answer;
    const std::string expected = MarkdownRenderer::render(answer).attributed.plainText();
    ASSERT_TRUE(runMainLoopUntil([&] { return shownAnswer() == expected; }))
        << "after " << answer.size() << " bytes the view shows\n"
        << shownAnswer() << "\n---- instead of ----\n"
        << expected;
  }
  const std::string streamed = shownAnswer();
  EXPECT_EQ(streamed.find("{{"), std::string::npos);
  EXPECT_EQ(streamed.find("followups"), std::string::npos);
  EXPECT_NE(streamed.find("(P/E > 40 & rising)"), std::string::npos) << "shown as text";
  EXPECT_TRUE(buttonWithText(window(), "Open NVDA chart \u2192"));
  EXPECT_TRUE(buttonWithText(window(), "Open AMD chart \u2192"));
  const std::vector<Gtk::Label*> labels = answerLabels();
  EXPECT_GE(labels.size(), 2u) << "finished blocks stand in labels apart from the open tail";
  for (auto* label : labels) EXPECT_TRUE(label->get_selectable());
  screenshot("answer-1-streamed");

  // The lines fall as in one label holding the whole answer (the view before): the same
  // height, up to the rounding of each label's height to whole pixels.
  const int width = answerContent().get_width();
  ASSERT_GT(width, 0);
  const int streamedHeight = heightAt(answerContent(), width);
  Gtk::Window reference;
  Gtk::Box referenceContent;
  referenceContent.add_css_class("asknb-answer-text");
  Gtk::Label whole;
  whole.add_css_class("asknb-answer-block");
  whole.set_wrap(true);
  whole.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  whole.set_xalign(0);
  whole.set_markup(MarkdownRenderer::render(answer).attributed.pangoMarkup());
  referenceContent.append(whole);
  reference.set_child(referenceContent);
  reference.add_css_class("asknb-card");
  EXPECT_LE(std::abs(heightAt(referenceContent, width) - streamedHeight),
            static_cast<int>(labels.size()))
      << "blocks " << streamedHeight << " px, one label " << heightAt(referenceContent, width);

  // Given whole at once, the answer shows the same.
  model().answer = "";
  ASSERT_TRUE(runMainLoopUntil([&] { return answerLabels().empty(); }));
  model().answer = answer;
  ASSERT_TRUE(runMainLoopUntil([&] { return shownAnswer() == streamed; }));
  EXPECT_EQ(answerLabels().size(), labels.size());
  EXPECT_EQ(heightAt(answerContent(), width), streamedHeight);
  screenshot("answer-2-whole");
}

// The panel with an answer, its chart chips, follow-ups and reasoning, as a screen reader reads
// it: the question field, send, every chip and Save are named, and the reasoning's heading
// says whether the reasoning shows.
TEST_F(AskNBAnswerTest, TheAnswerAndItsControlsAreAccessibleByName) {
  showPanel();
  model().thinking = std::string("Weighing momentum against valuation.");
  model().answer = std::string(
      "## NVDA\n\n**NVDA** carries a *BUY* signal. {{NBCHART:NVDA|1M}} and "
      "{{NBCHART:AMD|1M}}\n\nLast paragraph.");
  model().followups = std::vector<std::string>{"What are the main risks?", "Compare with AMD"};
  ASSERT_TRUE(runMainLoopUntil([&] {
    return buttonWithText(window(), "Compare with AMD") &&
           buttonWithText(window(), "Open AMD chart \u2192");
  }));
  const auto tree = test::AccessibilityTree::read();
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->problems.empty()) << tree->problemText();
  EXPECT_EQ(tree->find("text", "Question").size(), 1u);
  for (const char* name : {"Send", "Open NVDA chart", "Open AMD chart", "What are the main risks?",
                           "Compare with AMD", "Save"}) {
    EXPECT_EQ(tree->find("push button", name).size(), 1u) << name;
  }
  const auto reasoning = tree->find("push button", "Reasoning");
  ASSERT_EQ(reasoning.size(), 1u);
  EXPECT_TRUE(reasoning.front()->has("expandable"));
  EXPECT_FALSE(reasoning.front()->has("expanded"));

  Gtk::Button* heading = nullptr;
  for (auto* b : findAll<Gtk::Button>(window())) {
    if (b->get_parent() && b->get_parent()->has_css_class("asknb-reasoning")) heading = b;
  }
  ASSERT_TRUE(heading);
  test::click(heading);
  drainMainLoop();
  const auto opened = test::AccessibilityTree::read();
  ASSERT_TRUE(opened);
  const auto shown = opened->find("push button", "Reasoning");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(shown.front()->has("expanded"));
}

}  // namespace
}  // namespace nb
