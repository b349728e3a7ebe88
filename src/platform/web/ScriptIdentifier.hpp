#pragma once

#include <string_view>

namespace nb {

// True for a plain ASCII JavaScript identifier (letters, digits, "_" and "$", not starting
// with a digit). Names that go into generated script text are held to this, so a name can
// never change what the script does.
constexpr bool isPlainScriptIdentifier(std::string_view name) {
  if (name.empty()) return false;
  auto start = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
  };
  if (!start(name[0])) return false;
  for (char c : name) {
    if (!start(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

}  // namespace nb
