#pragma once

#include <filesystem>
#include <optional>

namespace nb {

// The icons that come with the program: "<prefix>/share/icons" next to the program's own
// folder ("<prefix>/bin" installed, the build folder's "src" when run from the build tree,
// which carries a copy of the icons in "share/icons" too). Installed under a prefix the
// desktop already searches, this adds nothing new; run from the build tree, it lets the
// program find its application icon. Main thread only.
class ProgramIcons {
 public:
  ProgramIcons() = delete;

  // The folder for the running program; none when it cannot be told or does not exist.
  static std::optional<std::filesystem::path> folder();
  // Adds folder() to the default display's icon theme, once. Without a display or a folder
  // nothing happens.
  static void install();
};

}  // namespace nb
