#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace nb {

// Reads a Markdown text that grows at its end, line by line, and names the lines in front of
// which it may be cut into two texts that render alone as they render together: a line at
// the left margin after a blank line, outside the fenced code blocks opened at the left
// margin. Such a line closes every paragraph, quote and indented code block before it; whether
// it goes on a list before it, or stands in a fence opened a few spaces in, is not followed
// here: the caller finds it by rendering (the line then renders differently after the text
// before than alone).
class MarkdownBlockCuts {
 public:
  // Reads the lines of `text` that are complete and not read yet (`text` is the text read
  // before, grown at its end) and returns the starts of those that begin a candidate, in order.
  std::vector<std::size_t> read(std::string_view text);

  // Whether a line after a blank line may begin a block of its own: it is not indented, and
  // no code fence.
  static bool mayBeginOwnBlock(std::string_view line);

 private:
  void followFence(std::string_view line);

  std::size_t next_ = 0;  // start of the first line not read
  bool afterBlank_ = false;
  char fenceChar_ = 0;  // the open fence's character, 0 outside
  std::size_t fenceLength_ = 0;
};

}  // namespace nb
