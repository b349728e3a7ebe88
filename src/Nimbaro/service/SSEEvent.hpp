#pragma once

#include <string>

namespace nb {

// One server-sent event: its type ("message" unless the event named one) and its data lines
// joined with "\n" (never empty).
struct SSEEvent {
  std::string name;
  std::string data;

  bool operator==(const SSEEvent&) const = default;
};

}  // namespace nb
