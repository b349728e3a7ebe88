#include "Nimbaro/assistant/MarkdownBlockCuts.hpp"

#include "platform/foundation/Text.hpp"

namespace nb {

namespace {

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

bool MarkdownBlockCuts::mayBeginOwnBlock(std::string_view line) {
  // Not indented, nor beginning with white space of any kind (the block after the cut renders
  // trimmed of it), and no code fence, which may close one opened a few spaces in.
  if (line.empty() || text::leadingWhitespaceAndNewlinesLength(line) > 0) return false;
  return line[0] != '`' && line[0] != '~' && line[0] != '\v' && line[0] != '\f';
}

void MarkdownBlockCuts::followFence(std::string_view line) {
  const std::size_t indent = line.find_first_not_of(' ');
  if (indent == std::string_view::npos) return;
  // An opening fence counts only at the left margin: one a few spaces in may stand in a list
  // item. A closing one may stand up to three spaces in.
  if (fenceChar_ == 0 ? indent != 0 : indent > 3) return;
  const char c = line[indent];
  if (c != '`' && c != '~') return;
  std::size_t end = indent;
  while (end < line.size() && line[end] == c) ++end;
  const std::size_t length = end - indent;
  if (length < 3) return;
  const std::string_view rest = line.substr(end);
  if (fenceChar_ == 0) {
    if (c == '`' && rest.find('`') != std::string_view::npos) return;  // an inline code span
    fenceChar_ = c;
    fenceLength_ = length;
  } else if (c == fenceChar_ && length >= fenceLength_ && isBlank(rest)) {
    fenceChar_ = 0;
  }
}

std::vector<std::size_t> MarkdownBlockCuts::read(std::string_view text) {
  std::vector<std::size_t> found;
  while (next_ < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", next_);
    if (end == std::string_view::npos) break;
    // A line ends at LF, CR or CR LF: a CR at the very end may still be followed by an LF.
    if (text[end] == '\r' && end + 1 == text.size()) break;
    const std::size_t after = text[end] == '\r' && text[end + 1] == '\n' ? end + 2 : end + 1;
    const std::string_view line = text.substr(next_, end - next_);
    const bool blank = isBlank(line);
    if (!blank && afterBlank_ && fenceChar_ == 0 && mayBeginOwnBlock(line)) found.push_back(next_);
    followFence(line);
    afterBlank_ = blank;
    next_ = after;
  }
  return found;
}

}  // namespace nb
