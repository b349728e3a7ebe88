/*
 * Reads typed members out of one JSON object of a service answer. Each accessor looks the key up
 * through member, which treats absent and null alike as none, then checks the JSON type and throws
 * DecodingError via mismatch with a path such as "stocks[2].p". The reader keeps only a reference
 * to the JSON value, so that value must outlive it.
 */
#include "Nimbaro/service/WireReader.hpp"

#include "Nimbaro/shared/JSONChecks.hpp"

namespace nb {

using json_checks::describe;
using json_checks::mismatch;

WireReader::WireReader(const nlohmann::json& value, std::string codingPath)
    : value_(value), path_(std::move(codingPath)) {
  // A non-object fails at construction, before any member is read; the path then names the
  // element, such as "stocks[2]".
  if (!value_.is_object()) mismatch("an object", value_, path_);
}

nlohmann::json WireReader::parse(std::string_view body) {
  return json_checks::parse(body);
}

const nlohmann::json* WireReader::member(std::string_view key) const {
  auto it = value_.find(key);
  if (it == value_.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string WireReader::pathOf(std::string_view key) const {
  return json_checks::memberPath(path_, key);
}

void WireReader::requireArray(const nlohmann::json& v, std::string_view key) const {
  if (!v.is_array()) mismatch("an array", v, pathOf(key));
}

std::optional<std::string> WireReader::string(std::string_view key) const {
  const nlohmann::json* v = member(key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) mismatch("a string", *v, pathOf(key));
  return v->get<std::string>();
}

std::optional<double> WireReader::number(std::string_view key) const {
  const nlohmann::json* v = member(key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_number()) mismatch("a number", *v, pathOf(key));
  return v->get<double>();
}

std::optional<std::int64_t> WireReader::integer(std::string_view key) const {
  const nlohmann::json* v = member(key);
  if (v == nullptr) return std::nullopt;
  // exactInteger accepts 3 or 3.0 but gives none for 3.5 or for a value above the int64 range.
  if (std::optional<std::int64_t> exact = json_checks::exactInteger(*v)) return exact;
  // Name the number itself: "an integer" alone would not say what was wrong with it.
  throw DecodingError("Expected a 64-bit integer at " + pathOf(key) + " but found " +
                      (v->is_number() ? v->dump() : describe(*v)) + ".");
}

std::optional<bool> WireReader::boolean(std::string_view key) const {
  const nlohmann::json* v = member(key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_boolean()) mismatch("a Boolean", *v, pathOf(key));
  return v->get<bool>();
}

std::optional<std::vector<std::string>> WireReader::strings(std::string_view key) const {
  const nlohmann::json* v = member(key);
  if (v == nullptr) return std::nullopt;
  requireArray(*v, key);
  std::vector<std::string> out;
  out.reserve(v->size());
  // Every element is checked; the first non-string one, null included, fails with a path such as
  // "tickers[1]".
  for (std::size_t i = 0; i < v->size(); ++i) {
    const auto& e = (*v)[i];
    if (!e.is_string()) mismatch("a string", e, json_checks::elementPath(pathOf(key), i));
    out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace nb
