#pragma once

#include <string>
#include <string_view>

namespace nb {

// Cuts the first follow-up block ("<followups>" to "</followups>", tags in any letter case; an
// unclosed block runs to the end) out of a text that grows at its end, as
// MarkdownRenderer::stripFollowups does for the whole text, without its trimming: text that
// no later text can change is handed on at once, a tag cut short at the end waits.
class FollowupsCutter {
 public:
  // Takes the next part of the text; appends to `out` the text that is final.
  void feed(std::string_view more, std::string& out);
  // What the whole text would give if it ended after what is still waiting and then `more`:
  // the rest of the text, appended to `out`.
  void preview(std::string_view more, std::string& out) const;

 private:
  enum class State { beforeBlock, inBlock, afterBlock };
  State state_ = State::beforeBlock;
  std::string pending_;
};

}  // namespace nb
