#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

// Cuts a byte stream that arrives in pieces into lines. CR LF, LF and CR alone end a line; the
// break is not part of it. A line ending in CR is given out at once; an LF that then starts the
// next piece belongs to that same break and is skipped.
class LineSplitter {
 public:
  // `maximumLineBytes`: the longest line it keeps; none for no limit.
  explicit LineSplitter(std::optional<std::size_t> maximumLineBytes = std::nullopt)
      : maximumLineBytes_(maximumLineBytes) {}

  // Appends the lines completed by `bytes` to `out`. False once a line grows past the limit:
  // the lines before it are in `out`, the over-long one is dropped (its memory freed) and the
  // splitter takes no more bytes.
  bool feed(std::string_view bytes, std::vector<std::string>& out);
  // The text after the last break, when there is any; call once at the end of the stream.
  bool finish(std::string& lastLine);

 private:
  std::optional<std::size_t> maximumLineBytes_;
  std::string current_;
  bool skipLineFeed_ = false;
  bool overLimit_ = false;  // the previous byte was a CR that ended a line
};

}  // namespace nb
