#include "Nimbaro/service/WireReader.hpp"

#include <cmath>
#include <limits>

namespace nb {

namespace {

std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::object:
      return "an object";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::string:
      return "a string";
    case nlohmann::json::value_t::boolean:
      return "a boolean";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "an integer";
    case nlohmann::json::value_t::number_float:
      return "a fractional number";
    default:
      return "an unsupported value";
  }
}

std::string displayPath(const std::string& path) {
  return path.empty() ? "the top level" : path;
}

}  // namespace

WireReader::WireReader(const nlohmann::json& value, std::string codingPath)
    : value_(value), path_(std::move(codingPath)) {
  if (!value_.is_object()) mismatch("an object", value_, path_);
}

nlohmann::json WireReader::parse(std::string_view body) {
  try {
    return nlohmann::json::parse(body.begin(), body.end());
  } catch (const nlohmann::json::parse_error& e) {
    throw DecodingError(std::string("The data is not valid JSON: ") + e.what());
  }
}

const nlohmann::json* WireReader::member(std::string_view key) const {
  auto it = value_.find(key);
  if (it == value_.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string WireReader::pathOf(std::string_view key) const {
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

void WireReader::requireArray(const nlohmann::json& v, std::string_view key) const {
  if (!v.is_array()) mismatch("an array", v, pathOf(key));
}

void WireReader::mismatch(const std::string& expected, const nlohmann::json& found,
                          const std::string& path) {
  throw DecodingError("Expected " + expected + " at " + displayPath(path) + " but found " +
                      describe(found) + ".");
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
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      throw DecodingError("The number at " + pathOf(key) + " does not fit a 64-bit integer.");
    }
    return static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  if (v->is_number_float()) {
    double d = v->get<double>();
    // 2^63 is the first double above the range; -2^63 itself is in range.
    constexpr double kLimit = 9223372036854775808.0;
    if (std::isfinite(d) && std::trunc(d) == d && d >= -kLimit && d < kLimit) {
      return static_cast<std::int64_t>(d);
    }
    throw DecodingError("Expected an integer at " + pathOf(key) + " but found " + v->dump() + ".");
  }
  mismatch("an integer", *v, pathOf(key));
}

std::optional<bool> WireReader::boolean(std::string_view key) const {
  const nlohmann::json* v = member(key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_boolean()) mismatch("a boolean", *v, pathOf(key));
  return v->get<bool>();
}

std::optional<std::vector<std::string>> WireReader::strings(std::string_view key) const {
  const nlohmann::json* v = member(key);
  if (v == nullptr) return std::nullopt;
  requireArray(*v, key);
  std::vector<std::string> out;
  out.reserve(v->size());
  for (std::size_t i = 0; i < v->size(); ++i) {
    const auto& e = (*v)[i];
    if (!e.is_string()) mismatch("a string", e, pathOf(key) + "[" + std::to_string(i) + "]");
    out.push_back(e.get<std::string>());
  }
  return out;
}

}  // namespace nb
