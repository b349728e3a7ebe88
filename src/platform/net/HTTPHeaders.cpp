/*
 * Keeps header fields in arrival order in one vector. Every lookup, replacement and removal
 * matches names through namesEqual, an ASCII-only case fold, and merged layers one list over
 * another.
 */
#include "platform/net/HTTPHeaders.hpp"

#include <algorithm>

namespace nb {

namespace {

// Only A to Z is folded, so bytes outside ASCII compare exactly and no locale is involved.
char lowerASCII(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

// This goes through set, so repeated names collapse: {"A","1"},{"a","2"} becomes the one field "a:
// 2" in the first one's place.
HTTPHeaders::HTTPHeaders(std::initializer_list<Field> fields) {
  for (const auto& [name, value] : fields) set(name, value);
}

bool HTTPHeaders::namesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerASCII(x) == lowerASCII(y);
         });
}

void HTTPHeaders::set(std::string_view name, std::string_view value) {
  auto first = std::find_if(fields_.begin(), fields_.end(),
                            [&](const Field& f) { return namesEqual(f.first, name); });
  if (first == fields_.end()) {
    fields_.emplace_back(std::string(name), std::string(value));
    return;
  }
  // The stored name takes this call's spelling, then every later field of that name is erased.
  // Example: [Accept: a, X: 1, accept: b] with set("ACCEPT", "c") gives [ACCEPT: c, X: 1].
  first->first = std::string(name);
  first->second = std::string(value);
  fields_.erase(std::remove_if(std::next(first), fields_.end(),
                               [&](const Field& f) { return namesEqual(f.first, name); }),
                fields_.end());
}

void HTTPHeaders::add(std::string_view name, std::string_view value) {
  fields_.emplace_back(std::string(name), std::string(value));
}

void HTTPHeaders::remove(std::string_view name) {
  fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                               [&](const Field& f) { return namesEqual(f.first, name); }),
                fields_.end());
}

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
  for (const auto& f : fields_) {
    if (namesEqual(f.first, name)) return f.second;
  }
  return std::nullopt;
}

HTTPHeaders HTTPHeaders::merged(const HTTPHeaders& overrides) const {
  HTTPHeaders result = *this;
  // All matching names are removed before any are added, so a name that `overrides` repeats keeps
  // every one of its fields in order.
  for (const auto& [name, value] : overrides.fields_) result.remove(name);
  for (const auto& [name, value] : overrides.fields_) result.add(name, value);
  return result;
}

}  // namespace nb
