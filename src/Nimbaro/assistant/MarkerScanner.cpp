#include "Nimbaro/assistant/MarkerScanner.hpp"

#include <algorithm>

#include "platform/foundation/Text.hpp"

namespace nb {

namespace {

bool isTickerChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

}  // namespace

MarkerScanner::MarkerScanner(std::string_view marker) : lead_("{{" + std::string(marker) + ":") {}

// The longest run of ticker characters right after the name, at least one, then the first
// "}", which must be followed by another. Matched by hand: a regular-expression engine that
// recurses per character could run out of stack on a long answer with an unclosed marker.
std::size_t MarkerScanner::scan(std::string_view text, std::string_view lead, bool complete,
                                std::string& out, std::vector<std::string>& tickers) {
  std::size_t read = 0;  // everything before is decided and written
  for (;;) {
    const std::size_t at = text.find(lead, read);
    if (at == std::string_view::npos) {
      std::size_t end = text.size();
      if (!complete) {
        // A name cut short at the end may still become one.
        for (std::size_t from = text.size() > lead.size() ? text.size() - lead.size() + 1 : 0;
             from < text.size(); ++from) {
          if (from >= read && lead.substr(0, text.size() - from) == text.substr(from)) {
            end = from;
            break;
          }
        }
      }
      out.append(text.substr(read, end - read));
      return end;
    }
    out.append(text.substr(read, at - read));
    read = at;
    std::size_t p = at + lead.size();
    const std::size_t tickerStart = p;
    while (p < text.size() && isTickerChar(text[p])) ++p;
    if (p == text.size() && !complete) return read;  // the ticker may go on
    const std::size_t brace = p > tickerStart ? text.find('}', p) : std::string_view::npos;
    if (p > tickerStart && !complete &&
        (brace == std::string_view::npos || brace + 1 == text.size()))
      return read;  // not closed yet
    if (p > tickerStart && brace != std::string_view::npos && brace + 1 < text.size() &&
        text[brace + 1] == '}') {
      tickers.push_back(text::uppercased(text.substr(tickerStart, p - tickerStart)));
      read = brace + 2;
    } else {
      out.push_back(text[at]);
      read = at + 1;
    }
  }
}

void MarkerScanner::feed(std::string_view more, std::string& out,
                         std::vector<std::string>& tickers) {
  pending_.append(more);
  const std::size_t read = scan(pending_, lead_, false, out, tickers);
  pending_.erase(0, read);
}

void MarkerScanner::preview(std::string_view more, std::string& out,
                            std::vector<std::string>& tickers) const {
  if (more.empty()) {
    scan(pending_, lead_, true, out, tickers);
    return;
  }
  scan(pending_ + std::string(more), lead_, true, out, tickers);
}

}  // namespace nb
