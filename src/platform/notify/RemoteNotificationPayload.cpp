#include "platform/notify/RemoteNotificationPayload.hpp"

#include <string>

#include "platform/foundation/StrictJSON.hpp"
#include "platform/foundation/Text.hpp"

namespace nb {

namespace {

using nlohmann::json;

// The string at `key` of `object`: empty when absent, InvalidPayload when not a string.
std::string optionalString(const json& object, const char* key, const std::string& where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string())
    throw RemoteNotificationPayload::InvalidPayload(where + " must be a string");
  return it->get<std::string>();
}

}  // namespace

RemoteNotificationPayload::InvalidPayload::InvalidPayload(const std::string& reason)
    : std::runtime_error(text::replacingIllFormedUTF8(reason)) {}

UserNotificationContent RemoteNotificationPayload::parse(std::string_view text) {
  if (text.size() > maximumSize) {
    throw InvalidPayload("the payload is larger than " + std::to_string(maximumSize) + " bytes");
  }
  json payload;
  try {
    payload = StrictJSON::parse(text);
  } catch (const StrictJSON::Error& e) {
    // Too deep a payload would overflow the stack wherever its extra values are copied.
    if (e.kind() == StrictJSON::Error::Kind::tooDeep) {
      throw InvalidPayload(std::string("the payload is ") + e.what());
    }
    throw InvalidPayload(std::string("the payload is not JSON: ") + e.what());
  }
  if (!payload.is_object()) throw InvalidPayload("the payload is not a JSON object");
  auto aps = payload.find("aps");
  if (aps == payload.end() || !aps->is_object()) {
    throw InvalidPayload("the payload has no \"aps\" object");
  }

  UserNotificationContent content;
  auto alert = aps->find("alert");
  if (alert == aps->end() || alert->is_null()) {
    throw InvalidPayload("the payload has no alert to show (\"aps\".\"alert\")");
  }
  if (alert->is_string()) {
    content.body = alert->get<std::string>();
  } else if (alert->is_object()) {
    content.title = optionalString(*alert, "title", "\"aps\".\"alert\".\"title\"");
    content.body = optionalString(*alert, "body", "\"aps\".\"alert\".\"body\"");
  } else {
    throw InvalidPayload("\"aps\".\"alert\" must be a string or an object");
  }
  if (content.title.empty() && content.body.empty()) {
    throw InvalidPayload("the alert has neither a title nor a body");
  }
  content.categoryIdentifier = optionalString(*aps, "category", "\"aps\".\"category\"");
  content.userInfo = std::move(payload);
  return content;
}

}  // namespace nb
