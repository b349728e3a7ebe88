/*
 * Asks GIO's shared MIME database what type a file is, from its name and first bytes, and whether
 * one type falls under another.
 */
#include "platform/ui/ContentType.hpp"

#include <gio/gio.h>

#include <memory>

namespace nb {

std::string ContentType::guess(std::string_view fileName, std::string_view firstBytes) {
  const std::string name(fileName);
  gboolean uncertain = FALSE;
  // An empty name goes to GIO as null, so the type is judged from the bytes alone.
  std::unique_ptr<char, void (*)(void*)> type(
      g_content_type_guess(name.empty() ? nullptr : name.c_str(),
                           reinterpret_cast<const guchar*>(firstBytes.data()), firstBytes.size(),
                           &uncertain),
      g_free);
  return type ? std::string(type.get()) : std::string("application/octet-stream");
}

bool ContentType::isA(const std::string& type, const std::string& supertype) {
  // Either type empty answers false without asking GIO.
  if (type.empty() || supertype.empty()) return false;
  return g_content_type_is_a(type.c_str(), supertype.c_str());
}

}  // namespace nb
