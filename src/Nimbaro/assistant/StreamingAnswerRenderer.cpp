#include "Nimbaro/assistant/StreamingAnswerRenderer.hpp"

#include <utility>

#include "platform/foundation/Text.hpp"

namespace nb {

namespace {

// Whether `rest` could be the beginning of a UTF-8 sequence that the end of the text cut
// short: what it becomes (white space or not) is decided by bytes still to come.
bool mayBeCutShortUTF8(std::string_view rest) {
  if (rest.empty() || rest.size() >= 4) return false;
  const auto lead = static_cast<unsigned char>(rest[0]);
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4  ? 4
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xC2 && lead < 0xE0 ? 2
                                                           : 0;
  if (length == 0 || rest.size() >= length) return false;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return false;
  }
  return true;
}

// A link reference definition needs "]:" right after its label.
constexpr std::string_view kDefinitionMark = "]:";

// Markdown that stands after other blocks, rendered as it renders there: the reader takes the
// first line of a document a little differently (a list item there, with a lazy line and two
// blank lines after it, loses an indented line that follows), so it reads a block of its own
// in front of the text, whose text and blank line are then taken off again.
StyledText renderAfterBlocks(std::string_view markdown) {
  constexpr std::string_view before = "x\n\n";
  StyledText out = MarkdownRenderer::renderMarkdown(std::string(before) + std::string(markdown));
  if (out.runs.empty() || out.runs.front().text.size() < 3) return {};
  out.runs.front().text.erase(0, 3);  // "x" and the break after it, in the first, plain run
  if (out.runs.front().text.empty()) out.runs.erase(out.runs.begin());
  return out;
}

StyledText renderBlocks(std::string_view markdown, bool atStart) {
  return atStart ? MarkdownRenderer::renderMarkdown(markdown) : renderAfterBlocks(markdown);
}

// The end of the line that starts at `at`, after its LF, CR or CR LF.
std::size_t lineEnd(std::string_view text, std::size_t at) {
  const std::size_t end = text.find_first_of("\r\n", at);
  if (end == std::string_view::npos) return text.size();
  return text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
}

}  // namespace

void StreamingAnswerRenderer::join(StyledText& into, const StyledText& next) {
  if (next.empty()) return;
  if (!into.empty()) into.append("\n\n");
  into.append(next);
}

StyledText StreamingAnswerRenderer::attributed() const {
  StyledText out;
  for (const StyledText& block : blocks_) join(out, block);
  join(out, tail_);
  return out;
}

void StreamingAnswerRenderer::reset() {
  *this = StreamingAnswerRenderer();
}

StreamingAnswerRenderer::Change StreamingAnswerRenderer::update(std::string_view answer) {
  Change change;
  if (answer.size() < answer_.size() || answer.substr(0, answer_.size()) != answer_) {
    std::vector<std::string> shownTickers = std::move(chartTickers_);
    reset();
    chartTickers_ = std::move(shownTickers);
    change.restarted = true;
    change.tailChanged = true;
  }
  const std::string_view more = answer.substr(answer_.size());
  answer_.append(more);
  if (!more.empty()) take(more);
  cutBlocks(change);

  // What is not final yet, read as if the answer ended here.
  std::vector<std::string> tickers = finalTickers_;
  std::string charted;
  charts_.preview({}, charted, tickers);
  std::string unmarked;
  std::vector<std::string> agentTickers;
  agents_.preview(charted, unmarked, agentTickers);
  std::string open;
  followups_.preview(unmarked, open);
  if (!hasDefinitions_) {
    const std::string_view last =
        text_.empty() ? "" : std::string_view(text_).substr(text_.size() - 1);
    if ((std::string(last) + open).find(kDefinitionMark) != std::string::npos) {
      hasDefinitions_ = true;
      collapse(change);
    }
  }

  std::string source(started_ ? std::string_view(text_).substr(tailStart_) : leading_);
  source = text::trimmingWhitespaceAndNewlines(source + open);
  if (change.tailChanged || source != tailSource_) {
    tail_ = renderBlocks(source, tailStart_ == 0);
    tailSource_ = std::move(source);
    change.tailChanged = true;
  }
  if (tickers != chartTickers_) {
    chartTickers_ = std::move(tickers);
    change.tickersChanged = true;
  }
  if (change.restarted) change.newBlocks = blocks_.size();
  return change;
}

void StreamingAnswerRenderer::take(std::string_view more) {
  std::string charted;
  std::string unmarked;
  std::string shown;
  std::vector<std::string> agentTickers;
  charts_.feed(more, charted, finalTickers_);
  agents_.feed(charted, unmarked, agentTickers);
  followups_.feed(unmarked, shown);
  if (shown.empty()) return;
  if (!started_) {
    leading_ += shown;
    const std::size_t lead = text::leadingWhitespaceAndNewlinesLength(leading_);
    if (lead == leading_.size()) {
      leading_.clear();
      return;
    }
    if (mayBeCutShortUTF8(std::string_view(leading_).substr(lead))) {
      leading_.erase(0, lead);
      return;
    }
    text_ = leading_.substr(lead);
    leading_.clear();
    started_ = true;
  } else {
    text_ += shown;
  }
  if (!hasDefinitions_) {
    const std::size_t from = definitionsCheckedTo_ > 0 ? definitionsCheckedTo_ - 1 : 0;
    hasDefinitions_ = text_.find(kDefinitionMark, from) != std::string::npos;
    definitionsCheckedTo_ = text_.size();
  }
}

void StreamingAnswerRenderer::cutBlocks(Change& change) {
  const std::vector<std::size_t> candidates = cuts_.read(text_);
  if (hasDefinitions_) {
    collapse(change);
    return;
  }
  const std::string_view text = text_;
  for (const std::size_t at : candidates) {
    if (at <= tailStart_) continue;
    const std::string_view blocks = text.substr(tailStart_, at - tailStart_);
    const bool atStart = tailStart_ == 0;
    StyledText before = renderBlocks(blocks, atStart);
    // A list that the line goes on, or a fence opened a few spaces in that takes the line in
    // as code: then the line does not render alone as it renders after the text before (an
    // item after the blank line would stand one line break, not two, under the one before).
    const auto rendersAlone = [&](std::string_view line) {
      StyledText joined = before;
      join(joined, renderAfterBlocks(line));
      return joined == renderBlocks(std::string(blocks) + std::string(line), atStart);
    };
    const std::string_view line = text.substr(at, lineEnd(text, at) - at);
    if (!rendersAlone(line)) continue;
    // While the answer ends with the line, the line renders trimmed of the white space at its
    // end, and may then read differently: "*" and a vertical tab is a paragraph, "*" alone an
    // item that goes on the list before.
    const std::string last = text::trimmingWhitespaceAndNewlines(line);
    if (line.substr(0, line.find_first_of("\r\n")) != last && !rendersAlone(last)) continue;
    if (!before.empty()) {
      blocks_.push_back(std::move(before));
      ++change.newBlocks;
    }
    tailStart_ = at;
  }
}

void StreamingAnswerRenderer::collapse(Change& change) {
  if (!blocks_.empty()) {
    blocks_.clear();
    change.restarted = true;
  }
  change.newBlocks = 0;
  tailStart_ = 0;
}

}  // namespace nb
