#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Nimbaro/service/SSEEvent.hpp"

namespace nb {

// Assembles server-sent events from the lines of an event-stream body (line breaks already
// removed). An empty line closes the pending event; "event:" names it, "data:" adds a line of
// data, comments (":") and every other field are ignored. Prefixes are matched with case.
class SSEParser {
 public:
  // Handles one line; gives the event that an empty line closes, when it has data.
  std::optional<SSEEvent> feed(std::string_view line);
  // The body has ended: gives the pending event when it has data, and resets.
  std::optional<SSEEvent> finish();

 private:
  void reset();

  std::string name_ = "message";
  std::string data_;
};

}  // namespace nb
