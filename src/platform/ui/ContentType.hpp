#pragma once

#include <string>
#include <string_view>

namespace nb {

// The desktop's own idea of what a file is: the shared MIME database's types, through GIO.
class ContentType {
 public:
  ContentType() = delete;

  // The type the desktop gives a file of that name and those first bytes (either may be
  // empty); "application/octet-stream" when it cannot tell.
  static std::string guess(std::string_view fileName, std::string_view firstBytes);
  // Whether `type` is `supertype` or one of its kinds (a subclass or an alias in the database).
  static bool isA(const std::string& type, const std::string& supertype);
};

}  // namespace nb
