#pragma once

#include <filesystem>
#include <string>

namespace nb {

// The per-user autostart entry that brings the widget host back with every session. It exists
// only while widgets are placed: made when a widget is placed and none exists yet, removed with
// the last widget. A package installs no system-wide one, so the host never starts for a user
// who placed no widget.
class WidgetAutostart {
 public:
  WidgetAutostart(std::filesystem::path entryPath, std::string program, std::string iconName);
  // <XDG_CONFIG_HOME>/autostart/<application id>.desktop, starting `program`.
  static WidgetAutostart forUser(const std::string& applicationId, std::string program,
                                 std::string iconName);

  const std::filesystem::path& entryPath() const { return entryPath_; }

  // Makes the entry when widgets are placed and it is missing (an entry that exists, perhaps
  // switched off in the desktop's session settings, is left as it is); removes it when none are
  // placed. Throws std::runtime_error naming the file when it cannot be written or removed.
  void update(bool widgetsPlaced) const;

  // The entry's text, and `program` as a desktop entry's Exec field holds it (quoted where it
  // has to be, escaped for the entry's string syntax).
  std::string entryText() const;
  static std::string execField(const std::string& program);

 private:
  std::filesystem::path entryPath_;
  std::string program_;
  std::string iconName_;
};

}  // namespace nb
