/*
 * Builds events line by line: name_ and data_ gather fields until an empty line or finish hands
 * out the event, and reset then puts the name back to "message" so each event starts fresh.
 */
#include "Nimbaro/service/SSEParser.hpp"

#include <utility>

namespace nb {

namespace {

constexpr std::string_view kEventField = "event:";
constexpr std::string_view kDataField = "data:";

std::string_view trimSpacesAndTabs(std::string_view s) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<SSEEvent> SSEParser::feed(std::string_view line) {
  if (line.empty()) {
    std::optional<SSEEvent> event;
    // An event without data is dropped, but reset still clears a name its "event:" line set.
    if (!data_.empty()) event = SSEEvent{std::move(name_), std::move(data_)};
    reset();
    return event;
  }
  if (line.front() == ':') return std::nullopt;
  if (line.starts_with(kEventField)) {
    name_ = trimSpacesAndTabs(line.substr(kEventField.size()));
    return std::nullopt;
  }
  if (line.starts_with(kDataField)) {
    std::string_view value = line.substr(kDataField.size());
    // Only one space after the colon is removed: "data:  x" keeps " x".
    if (value.starts_with(' ')) value.remove_prefix(1);
    // An empty first value leaves the data empty, so it adds no leading line feed either.
    if (!data_.empty()) data_ += '\n';
    data_ += value;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<SSEEvent> SSEParser::finish() {
  std::optional<SSEEvent> event;
  if (!data_.empty()) event = SSEEvent{std::move(name_), std::move(data_)};
  reset();
  return event;
}

void SSEParser::reset() {
  name_ = "message";
  data_.clear();
}

}  // namespace nb
