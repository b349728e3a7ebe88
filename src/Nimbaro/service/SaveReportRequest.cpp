/*
 * Writes the save-report body as an ordered JSON object with its keys in a fixed order; each
 * message becomes a role-and-content object, and the list keeps the messages' order.
 */
#include "Nimbaro/service/SaveReportRequest.hpp"

namespace nb {

nlohmann::ordered_json SaveReportRequest::Message::toJSON() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["role"] = role;
  j["content"] = content;
  return j;
}

nlohmann::ordered_json SaveReportRequest::toJSON() const {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["user_id"] = user_id;
  j["ticker"] = ticker;
  j["title"] = title;
  j["content"] = content;
  j["kind"] = kind;
  if (messages) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& m : *messages) list.push_back(m.toJSON());
    j["messages"] = std::move(list);
  }
  return j;
}

}  // namespace nb
