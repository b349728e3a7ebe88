#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

// Takes the ticker markers of one name ("{{NAME:TICKER…}}", the ticker of A–Z, 0–9, "." and
// "-", then anything but "}", then "}}"; case-sensitive) out of a text, also one that grows at
// its end while an answer streams: what no later text can change is handed on at once, and a
// marker that is not closed yet, or a name cut short, waits for the text that decides it.
class MarkerScanner {
 public:
  explicit MarkerScanner(std::string_view marker);

  // Takes the next part of the text. Appends to `out` the text that is final, without its
  // markers, and to `tickers` the tickers (upper-cased) of the markers it completed.
  void feed(std::string_view more, std::string& out, std::vector<std::string>& tickers);
  // The text as extractMarkers() would leave it if it ended after what is still waiting and
  // then `more`: appended to `out`, with the tickers found there appended to `tickers`.
  void preview(std::string_view more, std::string& out, std::vector<std::string>& tickers) const;
  // The text taken but not final yet.
  const std::string& pending() const { return pending_; }

  // Scans `text` from its start, appending to `out` the text without the markers and to
  // `tickers` their tickers. With `complete` the text ends here and all of it is read; else
  // the scan stops where later text could change the outcome. Returns how much was read.
  static std::size_t scan(std::string_view text, std::string_view lead, bool complete,
                          std::string& out, std::vector<std::string>& tickers);

 private:
  std::string lead_;  // "{{NAME:"
  std::string pending_;
};

}  // namespace nb
