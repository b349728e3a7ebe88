/*
 * Cuts the first follow-up block out of text that arrives in pieces, using a three-state machine
 * (before, in, after the block) kept between calls. feed() moves final text out of pending_ and
 * holds back only a possible tag start. preview() applies the same cut to a copy without changing
 * state.
 */
#include "Nimbaro/assistant/FollowupsCutter.hpp"

#include <algorithm>

namespace nb {

namespace {

constexpr std::string_view kOpen = "<followups>";
constexpr std::string_view kClose = "</followups>";

// Folds only ASCII A–Z; every other byte, UTF-8 ones included, is compared as it stands.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameLetters(std::string_view a, std::string_view lowerB) {
  if (a.size() != lowerB.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lowerB[i]) return false;
  }
  return true;
}

// Where `tag` (lower case) first stands in `text` from `from`, in any letter case.
std::size_t findTag(std::string_view text, std::string_view tag, std::size_t from = 0) {
  // Only positions of '<' are tried; near the end substr yields fewer bytes than the tag, and the
  // size check in sameLetters rejects them.
  for (std::size_t at = text.find('<', from); at != std::string_view::npos;
       at = text.find('<', at + 1)) {
    if (sameLetters(text.substr(at, tag.size()), tag)) return at;
  }
  return std::string_view::npos;
}

// Where a tag cut short by the end of `text` could begin: the start of the longest end of the
// text that begins the tag, or the text's size.
std::size_t cutShortTag(std::string_view text, std::string_view tag) {
  // A whole tag would already have been found, so at most tag.size()-1 end bytes are tried,
  // longest first: for "ab<fol" and kOpen, from is 0 and the match is at 2.
  const std::size_t from = text.size() >= tag.size() ? text.size() - tag.size() + 1 : 0;
  for (std::size_t at = from; at < text.size(); ++at) {
    if (sameLetters(text.substr(at), tag.substr(0, text.size() - at))) return at;
  }
  return text.size();
}

}  // namespace

void FollowupsCutter::feed(std::string_view more, std::string& out) {
  pending_.append(more);
  for (;;) {
    switch (state_) {
      case State::beforeBlock: {
        const std::size_t at = findTag(pending_, kOpen);
        if (at == std::string::npos) {
          // The held-back bytes stay in pending_ so the next feed can complete the tag.
          const std::size_t keep = cutShortTag(pending_, kOpen);
          out.append(pending_, 0, keep);
          pending_.erase(0, keep);
          return;
        }
        out.append(pending_, 0, at);
        pending_.erase(0, at + kOpen.size());
        state_ = State::inBlock;
        break;
      }
      case State::inBlock: {
        const std::size_t at = findTag(pending_, kClose);
        if (at == std::string::npos) {
          // The block's text is dropped as it comes; only a possible start of the closing tag is
          // kept.
          pending_.erase(0, cutShortTag(pending_, kClose));
          return;
        }
        pending_.erase(0, at + kClose.size());
        state_ = State::afterBlock;
        break;
      }
      // Any later follow-up block passes through untouched.
      case State::afterBlock:
        out.append(pending_);
        pending_.clear();
        return;
    }
  }
}

void FollowupsCutter::preview(std::string_view more, std::string& out) const {
  const std::string text = pending_ + std::string(more);
  switch (state_) {
    case State::beforeBlock: {
      const std::size_t open = findTag(text, kOpen);
      if (open == std::string::npos) {
        out.append(text);
        return;
      }
      out.append(text, 0, open);
      // Searched from the end of the opening tag; with no closing tag, nothing after the opening
      // one is appended.
      const std::size_t close = findTag(text, kClose, open + kOpen.size());
      if (close != std::string::npos) out.append(text, close + kClose.size());
      return;
    }
    case State::inBlock: {
      const std::size_t close = findTag(text, kClose);
      if (close != std::string::npos) out.append(text, close + kClose.size());
      return;
    }
    case State::afterBlock:
      out.append(text);
      return;
  }
}

}  // namespace nb
