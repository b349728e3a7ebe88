// The event-stream parser gives the same events however the body arrives; every event has
// data, a trimmed name without line breaks, and no more events come out than data lines went
// in.
#include <algorithm>
#include <string>
#include <vector>

#include "FuzzTarget.hpp"
#include "Nimbaro/service/SSEParser.hpp"
#include "platform/net/LineSplitter.hpp"

namespace {

// Feeds the body to the splitter in pieces whose sizes cycle 1 to maxPiece, passes each finished
// line to the parser and counts lines starting with "data:". With maxPiece above the body size,
// the sizes just grow 1, 2, 3 and never wrap.
std::vector<nb::SSEEvent> eventsOf(std::string_view body, std::size_t maxPiece,
                                   std::size_t& dataLines) {
  nb::LineSplitter splitter;
  nb::SSEParser parser;
  std::vector<nb::SSEEvent> events;
  std::vector<std::string> lines;
  dataLines = 0;
  auto handle = [&](const std::string& line) {
    if (line.starts_with("data:")) ++dataLines;
    if (auto event = parser.feed(line)) events.push_back(std::move(*event));
  };
  std::size_t size = 1;
  while (!body.empty()) {
    const std::size_t n = std::min(size, body.size());
    // Cleared for each piece, so every line is handled once.
    lines.clear();
    splitter.feed(body.substr(0, n), lines);
    for (const std::string& line : lines) handle(line);
    body.remove_prefix(n);
    size = size % maxPiece + 1;
  }
  std::string last;
  // The unterminated last line must reach the parser before parser.finish() flushes the pending
  // event, or that event would lose its last data.
  if (splitter.finish(last)) handle(last);
  if (auto event = parser.finish()) events.push_back(std::move(*event));
  return events;
}

}  // namespace

NB_FUZZ_TARGET(sse_parser) {
  nb::fuzz::Input in(input);
  // A first byte of 20 gives 20 % 9 + 1 = 3, so the pieces are 1, 2, 3, 1, 2, 3 bytes.
  const std::size_t maxPiece = in.byte() % 9 + 1;
  const std::string_view body = in.rest();

  std::size_t dataLines = 0;
  const std::vector<nb::SSEEvent> whole = eventsOf(body, body.size() + 1, dataLines);
  // The same body gives the same count, so this one is not checked.
  std::size_t ignored = 0;
  const std::vector<nb::SSEEvent> pieces = eventsOf(body, maxPiece, ignored);
  NB_FUZZ_EXPECT(whole == pieces, "body: " + nb::fuzz::escaped(body));
  // An event needs at least one data line, so there can be no more events than data lines.
  NB_FUZZ_EXPECT(whole.size() <= dataLines, "body: " + nb::fuzz::escaped(body));
  for (const nb::SSEEvent& event : whole) {
    NB_FUZZ_EXPECT(!event.data.empty(), "event without data");
    NB_FUZZ_EXPECT(event.data.find('\r') == std::string::npos, nb::fuzz::escaped(event.data));
    NB_FUZZ_EXPECT(event.name.find_first_of("\r\n") == std::string::npos,
                   nb::fuzz::escaped(event.name));
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    NB_FUZZ_EXPECT(event.name.empty() || (!blank(event.name.front()) && !blank(event.name.back())),
                   "untrimmed name: " + nb::fuzz::escaped(event.name));
  }
}
