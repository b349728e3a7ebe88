#pragma once

#include <gio/gio.h>

#include <string>
#include <utility>
#include <vector>

namespace nb::searchvariant {

// The strings of an "as" value; takes the reference it is given.
inline std::vector<std::string> strings(GVariant* value) {
  std::vector<std::string> out;
  if (!value) return out;
  GVariantIter iter;
  g_variant_iter_init(&iter, value);
  const char* s = nullptr;
  while (g_variant_iter_next(&iter, "&s", &s)) out.emplace_back(s);
  g_variant_unref(value);
  return out;
}

// Splits what a user typed into terms at white space.
inline std::vector<std::string> terms(const std::string& query) {
  std::vector<std::string> out;
  std::string current;
  for (char c : query) {
    if (c == ' ' || c == '\t' || c == '\n') {
      if (!current.empty()) out.push_back(std::exchange(current, {}));
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

}  // namespace nb::searchvariant
