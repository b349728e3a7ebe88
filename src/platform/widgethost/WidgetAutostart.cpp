#include "platform/widgethost/WidgetAutostart.hpp"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace nb {

WidgetAutostart::WidgetAutostart(std::filesystem::path entryPath, std::string program,
                                 std::string iconName)
    : entryPath_(std::move(entryPath)),
      program_(std::move(program)),
      iconName_(std::move(iconName)) {}

WidgetAutostart WidgetAutostart::forUser(const std::string& applicationId, std::string program,
                                         std::string iconName) {
  return WidgetAutostart(
      std::filesystem::path(g_get_user_config_dir()) / "autostart" / (applicationId + ".desktop"),
      std::move(program), std::move(iconName));
}

std::string WidgetAutostart::execField(const std::string& program) {
  // The Exec syntax first: a path with a character outside a plain set goes in double quotes,
  // with ", `, $ and \ escaped; % is doubled (field codes). Then the entry's string syntax
  // doubles every backslash.
  bool plain = !program.empty();
  for (unsigned char c : program) {
    if (!(g_ascii_isalnum(c) || std::strchr("/._-+,@", c) != nullptr)) plain = false;
  }
  std::string exec;
  if (!plain) exec += '"';
  for (char c : program) {
    if (!plain && std::strchr("\"`$\\", c) != nullptr) exec += '\\';
    if (c == '%') exec += '%';
    exec += c;
  }
  if (!plain) exec += '"';
  std::string out;
  for (char c : exec) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string WidgetAutostart::entryText() const {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Nimbaro Widgets\n"
         "Comment=Shows the Nimbaro widgets placed on the desktop at login\n"
         "Exec=" +
         execField(program_) +
         "\n"
         "Icon=" +
         iconName_ +
         "\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

void WidgetAutostart::update(bool widgetsPlaced) const {
  std::error_code ec;
  if (!widgetsPlaced) {
    std::filesystem::remove(entryPath_, ec);
    if (ec) {
      throw std::runtime_error("The autostart entry " + entryPath_.string() +
                               " cannot be removed: " + ec.message() + ".");
    }
    return;
  }
  if (std::filesystem::exists(entryPath_, ec)) return;
  const std::filesystem::path folder = entryPath_.parent_path();
  // The config folder is the user's own; a new one is made for the user alone.
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    throw std::runtime_error("The autostart folder " + folder.string() +
                             " cannot be made: " + std::strerror(errno) + ".");
  }
  // Written beside the entry and renamed over it, so a session never reads half an entry.
  const std::filesystem::path partial = entryPath_.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << entryText();
    out.close();
    if (!out) {
      std::filesystem::remove(partial, ec);
      throw std::runtime_error("The autostart entry " + entryPath_.string() +
                               " cannot be written.");
    }
  }
  std::filesystem::rename(partial, entryPath_, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    throw std::runtime_error("The autostart entry " + entryPath_.string() +
                             " cannot be written: " + ec.message() + ".");
  }
}

}  // namespace nb
