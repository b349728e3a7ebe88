/*
 * Splits bytes into lines one character at a time, keeping the partial line and a pending CR
 * between feed calls.
 */
#include "platform/net/LineSplitter.hpp"

namespace nb {

// Once over the limit, every later call is refused. The limit is checked before a byte is kept:
// with a limit of 4, "abcd" passes and a fifth byte fails.
bool LineSplitter::feed(std::string_view bytes, std::vector<std::string>& out) {
  if (overLimit_) return false;
  for (char c : bytes) {
    if (skipLineFeed_) {
      skipLineFeed_ = false;
      if (c == '\n') continue;
    }
    if (c == '\r' || c == '\n') {
      out.push_back(std::move(current_));
      current_.clear();
      skipLineFeed_ = (c == '\r');
    } else if (maximumLineBytes_ && current_.size() >= *maximumLineBytes_) {
      overLimit_ = true;
      std::string().swap(current_);
      return false;
    } else {
      current_.push_back(c);
    }
  }
  return true;
}

bool LineSplitter::finish(std::string& lastLine) {
  skipLineFeed_ = false;
  if (overLimit_) return false;
  // An empty tail means the stream ended on a break, so no extra empty line is given.
  if (current_.empty()) return false;
  lastLine = std::move(current_);
  current_.clear();
  return true;
}

}  // namespace nb
