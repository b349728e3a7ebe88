#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nb {

// One JSON payload of the assistant's event stream: {"type": "text", "content": "…"} and the
// like. Optional members may be absent or null; a member of another JSON type makes the whole
// payload unreadable.
struct SSEEnvelope {
  std::string type;
  std::optional<std::string> content;
  std::optional<std::string> text;
  std::optional<std::string> delta;
  std::optional<std::vector<std::string>> followups;
  std::optional<std::string> error;
  std::optional<std::string> message;

  // The envelope of one payload, read from all of its bytes (StrictJSON): none for anything
  // that is not exactly one JSON object with a string "type" and members of the right types.
  static std::optional<SSEEnvelope> decode(std::string_view payload);

  bool operator==(const SSEEnvelope&) const = default;
};

}  // namespace nb
