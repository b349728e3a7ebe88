/*
 * Checks that SSEParser turns server-sent-event lines into events. The table test feeds each line
 * to one parser, collects whatever feed returns, then adds what finish returns, and compares the
 * result with the expected list. The second test checks when each event is delivered and that the
 * parser can be used again after finish. Across the cases, an empty line ends an event, data lines
 * are joined with line feeds, and the name defaults to "message" and resets after every event.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Nimbaro/service/SSEParser.hpp"

namespace nb {
namespace {

struct LineCase {
  const char* label;
  std::vector<std::string> lines;  // "" is an empty line
  std::vector<SSEEvent> events;    // including the one that finish() gives at the body's end
};

// Runs one fresh parser over the lines. feed returns an event only at the line that completes one,
// and finish gives an event whose closing empty line never came. For example, {"data: first", "",
// "data: last"} yields "first" from feed and "last" from finish.
std::vector<SSEEvent> assemble(const std::vector<std::string>& lines) {
  SSEParser parser;
  std::vector<SSEEvent> out;
  for (const auto& line : lines) {
    if (auto e = parser.feed(line)) out.push_back(*e);
  }
  if (auto e = parser.finish()) out.push_back(*e);
  return out;
}

// Each expected event is written as {name, data}. An empty expected list means the lines must
// produce nothing at all.
const LineCase kCases[] = {
    {"plain data", {"data: hello", ""}, {{"message", "hello"}}},
    {"named multi-line event, then the name resets",
     {"event: delta", "data: a", "data: b", "", "data: c", ""},
     {{"delta", "a\nb"}, {"message", "c"}}},
    {"no space after the colon", {"data:x", ""}, {{"message", "x"}}},
    {"only one leading space is removed", {"data:  x", ""}, {{"message", " x"}}},
    {"an empty first value adds no line feed", {"data:", "data: x", ""}, {{"message", "x"}}},
    {"an empty later value keeps its line feed", {"data: a", "data:", ""}, {{"message", "a\n"}}},
    {"an event without data is dropped and resets the name",
     {"event: ping", "", "data: after", ""},
     {{"message", "after"}}},
    {"comments, id and retry change nothing",
     {": keep-alive", "id: 7", "retry: 1000", "data: x", ":another", ""},
     {{"message", "x"}}},
    {"event name trimmed of spaces and tabs",
     {"event:   progress  ", "data: 1", "", "event:\tdone\t", "data: 2", ""},
     {{"progress", "1"}, {"done", "2"}}},
    {"a later event line replaces the name",
     {"event: first", "event: second", "data: x", ""},
     {{"second", "x"}}},
    {"prefixes are matched with case",
     {"Event: shout", "DATA: loud", "data: quiet", ""},
     {{"message", "quiet"}}},
    {"a line without a colon is ignored", {"data", "data: x", ""}, {{"message", "x"}}},
    {"the body ends mid-event",
     {"data: first", "", "data: last"},
     {{"message", "first"}, {"message", "last"}}},
    {"the body ends after a named event without its empty line",
     {"event: done", "data: {}"},
     {{"done", "{}"}}},
    {"repeated empty lines deliver nothing extra", {"", "", "data: x", "", ""}, {{"message", "x"}}},
    {"data that keeps colons and JSON",
     {"data: {\"a\": \"b:c\"}", ""},
     {{"message", "{\"a\": \"b:c\"}"}}},
    {"nothing but comments", {": hi", ": there"}, {}},
};

TEST(SSEParser, AssemblesEventsFromLines) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(assemble(c.lines), c.events);
  }
}

TEST(SSEParser, DeliversEachEventAtItsEmptyLine) {
  SSEParser parser;
  EXPECT_FALSE(parser.feed("data: a"));
  auto first = parser.feed("");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->data, "a");
  // A name line with no data line starts no event. Because of that, the finish call below returns
  // nothing.
  EXPECT_FALSE(parser.feed("event: x"));
  EXPECT_FALSE(parser.finish()) << "a name without data is no event";
  // finish() resets, so a parser can be reused.
  EXPECT_FALSE(parser.feed("data: b"));
  // finish also dropped the pending name "x", so this event carries the default name "message".
  auto second = parser.feed("");
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, (SSEEvent{"message", "b"}));
}

}  // namespace
}  // namespace nb
