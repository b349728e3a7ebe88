#include "platform/net/LineSplitter.hpp"

namespace nb {

void LineSplitter::feed(std::string_view bytes, std::vector<std::string>& out) {
  for (char c : bytes) {
    if (skipLineFeed_) {
      skipLineFeed_ = false;
      if (c == '\n') continue;
    }
    if (c == '\r' || c == '\n') {
      out.push_back(std::move(current_));
      current_.clear();
      skipLineFeed_ = (c == '\r');
    } else {
      current_.push_back(c);
    }
  }
}

bool LineSplitter::finish(std::string& lastLine) {
  skipLineFeed_ = false;
  if (current_.empty()) return false;
  lastLine = std::move(current_);
  current_.clear();
  return true;
}

}  // namespace nb
