// The line splitter gives the same lines however the stream is cut into pieces, and no line
// holds a line break.
#include <string>
#include <vector>

#include "FuzzTarget.hpp"
#include "platform/net/LineSplitter.hpp"

namespace {

// The lines of the whole stream at once: CR LF, LF and CR alone each end one line.
std::vector<std::string> referenceLines(std::string_view s) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' || s[i] == '\n') {
      lines.push_back(current);
      current.clear();
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      current.push_back(s[i]);
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

// Feeds the stream in pieces whose sizes cycle through 1 ... maxPiece.
std::vector<std::string> splitInPieces(std::string_view s, std::size_t maxPiece) {
  nb::LineSplitter splitter;
  std::vector<std::string> lines;
  std::size_t size = 1;
  while (!s.empty()) {
    const std::size_t n = std::min(size, s.size());
    splitter.feed(s.substr(0, n), lines);
    s.remove_prefix(n);
    size = size % maxPiece + 1;
  }
  std::string last;
  if (splitter.finish(last)) {
    NB_FUZZ_EXPECT(!last.empty(), "finish() gave an empty last line");
    lines.push_back(last);
  }
  return lines;
}

}  // namespace

NB_FUZZ_TARGET(line_splitter) {
  nb::fuzz::Input in(input);
  const std::size_t maxPiece = in.byte() % 17 + 1;
  const std::string_view stream = in.rest();

  const std::vector<std::string> expected = referenceLines(stream);
  const std::vector<std::string> whole = splitInPieces(stream, stream.size() + 1);
  const std::vector<std::string> pieces = splitInPieces(stream, maxPiece);
  NB_FUZZ_EXPECT(whole == expected, "whole stream: " + nb::fuzz::escaped(stream));
  NB_FUZZ_EXPECT(pieces == expected, "pieces up to " + std::to_string(maxPiece) +
                                         " bytes: " + nb::fuzz::escaped(stream));
  for (const std::string& line : pieces) {
    NB_FUZZ_EXPECT(line.find_first_of("\r\n") == std::string::npos, nb::fuzz::escaped(line));
  }
}
