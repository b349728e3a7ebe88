/*
 * Turns one event-stream payload into an SSEEnvelope. The payload is parsed strictly and must be
 * an object with a string "type". Each optional member is taken only when it is absent, null or of
 * its one expected JSON type; any other shape gives no envelope rather than a partial one.
 */
#include "Nimbaro/assistant/SSEEnvelope.hpp"

#include <nlohmann/json.hpp>

#include "platform/foundation/StrictJSON.hpp"

namespace nb {

namespace {

using nlohmann::json;

// Reads `key` of `object` into `out`: false when it is there but not a string.
bool readString(const json& object, const char* key, std::optional<std::string>& out) {
  auto it = object.find(key);
  // Absent and null both leave `out` empty and still count as readable.
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

std::optional<SSEEnvelope> SSEEnvelope::decode(std::string_view payload) {
  json j;
  try {
    j = StrictJSON::parse(payload);
  } catch (const StrictJSON::Error&) {
    return std::nullopt;
  }
  if (!j.is_object()) return std::nullopt;
  auto type = j.find("type");
  if (type == j.end() || !type->is_string()) return std::nullopt;
  SSEEnvelope e;
  e.type = type->get<std::string>();
  if (!readString(j, "content", e.content) || !readString(j, "text", e.text) ||
      !readString(j, "delta", e.delta) || !readString(j, "error", e.error) ||
      !readString(j, "message", e.message)) {
    return std::nullopt;
  }
  // Every item must be a string: one item of another type rejects the whole payload, so a partly
  // read list is never kept.
  if (auto it = j.find("followups"); it != j.end() && !it->is_null()) {
    if (!it->is_array()) return std::nullopt;
    std::vector<std::string> list;
    for (const auto& item : *it) {
      if (!item.is_string()) return std::nullopt;
      list.push_back(item.get<std::string>());
    }
    e.followups = std::move(list);
  }
  return e;
}

}  // namespace nb
