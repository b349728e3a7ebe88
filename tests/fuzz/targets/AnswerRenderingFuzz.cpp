// The assistant's answer rendering: whatever the service writes, the label gets well-formed
// Pango markup in UTF-8 without NUL, showing exactly the rendered text, no larger than a fixed
// multiple of the answer; and an answer streamed in pieces, cut anywhere, renders at every
// piece as the whole answer so far renders at once.
#include <pango/pango.h>

#include <string>
#include <string_view>

#include "FuzzTarget.hpp"
#include "Nimbaro/assistant/MarkdownRenderer.hpp"
#include "Nimbaro/assistant/StreamingAnswerRenderer.hpp"
#include "platform/foundation/Text.hpp"

namespace {

using nb::fuzz::escaped;

// What a label shows of `markup`, through Pango's own reader; GtkLabel reads <a href> itself
// before Pango, so links are read here as plain spans.
bool answerMarkupShows(const std::string& markup, std::string& shown) {
  std::string pango;
  pango.reserve(markup.size());
  for (std::size_t at = 0; at < markup.size();) {
    if (markup.compare(at, 9, "<a href=\"") == 0) {
      const std::size_t end = markup.find("\">", at + 9);
      if (end == std::string::npos) return false;
      pango += "<span>";
      at = end + 2;
    } else if (markup.compare(at, 4, "</a>") == 0) {
      pango += "</span>";
      at += 4;
    } else {
      pango += markup[at++];
    }
  }
  char* text = nullptr;
  GError* error = nullptr;
  const bool ok = pango_parse_markup(pango.c_str(), static_cast<int>(pango.size()), 0, nullptr,
                                     &text, nullptr, &error);
  if (error) g_error_free(error);
  if (text) shown = text;
  g_free(text);
  return ok;
}

void expectDrawable(const nb::StyledText& styled, std::string_view answer) {
  const std::string markup = styled.pangoMarkup();
  NB_FUZZ_EXPECT(markup.find('\0') == std::string::npos, escaped(answer));
  NB_FUZZ_EXPECT(nb::text::isValidUTF8(markup), escaped(answer));
  std::string shown;
  NB_FUZZ_EXPECT(answerMarkupShows(markup, shown), escaped(answer) + " gave " + escaped(markup));
  NB_FUZZ_EXPECT(shown == styled.plainText(), escaped(answer) + " shows " + escaped(shown));
  NB_FUZZ_EXPECT(markup.size() <= 64 * answer.size() + 4096,
                 std::to_string(markup.size()) + " bytes of markup from " + escaped(answer));
}

}  // namespace

NB_FUZZ_TARGET(answer_rendering) {
  nb::fuzz::Input in(input);
  const std::size_t maxPiece = in.byte() % 16 + 1;
  const std::string_view answer = in.rest();

  const nb::MarkdownRenderer::RenderResult whole = nb::MarkdownRenderer::render(answer);
  expectDrawable(whole.attributed, answer);

  // Pieces of 1 to maxPiece bytes (a long answer in about 16 longer ones, each read whole
  // again for the comparison), each compared with the whole rendering of what came so far.
  nb::StreamingAnswerRenderer streamed;
  const std::size_t longer = answer.size() / 16;
  std::size_t size = 1;
  for (std::size_t at = 0; at < answer.size();) {
    at = std::min(answer.size(), at + size + longer);
    size = size % maxPiece + 1;
    const std::string_view sofar = answer.substr(0, at);
    streamed.update(sofar);
    const nb::MarkdownRenderer::RenderResult expected =
        at == answer.size() ? whole : nb::MarkdownRenderer::render(sofar);
    NB_FUZZ_EXPECT(streamed.attributed() == expected.attributed,
                   "pieces of " + std::to_string(maxPiece) + ", after " + std::to_string(at) +
                       " bytes of " + escaped(answer) + ": " +
                       escaped(streamed.attributed().plainText()) + " instead of " +
                       escaped(expected.attributed.plainText()));
    NB_FUZZ_EXPECT(streamed.chartTickers() == expected.chartTickers, escaped(sofar));
  }
  for (const nb::StyledText& block : streamed.blocks()) expectDrawable(block, answer);
  expectDrawable(streamed.tail(), answer);
}
