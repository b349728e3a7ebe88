/*
 * Converts a SearchableItem to and from the JSON object that SearchableIndex stores. Four text
 * fields are required; fromJSON throws std::invalid_argument when one is missing or is not a
 * string. Keywords, related identifier, icon and expiry are optional and are ignored when they
 * have the wrong type.
 */
#include "platform/search/SearchableItem.hpp"

#include <stdexcept>

namespace nb {

nlohmann::json SearchableItem::toJSON() const {
  nlohmann::json j = {{"id", uniqueIdentifier},
                      {"domain", domainIdentifier},
                      {"title", title},
                      {"description", contentDescription},
                      {"keywords", keywords}};
  if (relatedUniqueIdentifier) j["related"] = *relatedUniqueIdentifier;
  if (iconName) j["icon"] = *iconName;
  // Stored as seconds since 1970, as a number that fromJSON reads back as a double.
  if (expirationDate) j["expires"] = expirationDate->timeIntervalSince1970();
  return j;
}

SearchableItem SearchableItem::fromJSON(const nlohmann::json& j) {
  auto text = [&](const char* key) -> std::string {
    if (!j.is_object() || !j.contains(key) || !j[key].is_string()) {
      throw std::invalid_argument(std::string("search item without text \"") + key + "\"");
    }
    return j[key].get<std::string>();
  };
  SearchableItem item;
  item.uniqueIdentifier = text("id");
  item.domainIdentifier = text("domain");
  item.title = text("title");
  item.contentDescription = text("description");
  if (j.contains("keywords") && j["keywords"].is_array()) {
    for (const auto& k : j["keywords"]) {
      // Keywords that are not strings are dropped without an error.
      if (k.is_string()) item.keywords.push_back(k.get<std::string>());
    }
  }
  if (j.contains("related") && j["related"].is_string())
    item.relatedUniqueIdentifier = j["related"];
  if (j.contains("icon") && j["icon"].is_string()) item.iconName = j["icon"];
  if (j.contains("expires") && j["expires"].is_number()) {
    // get<double> also accepts integer numbers, so "expires": 0 reads back as a date.
    item.expirationDate = Date(j["expires"].get<double>());
  }
  return item;
}

}  // namespace nb
