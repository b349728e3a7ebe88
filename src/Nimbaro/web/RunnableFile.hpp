#pragma once

#include <filesystem>
#include <string_view>

namespace nb {

// Whether a downloaded file can run something when the desktop opens it: a launcher (a
// desktop entry), a script or an executable program. Such a file is never opened for the
// user, whatever the page or the server calls it. The desktop's own guess from the name and
// the first bytes decides, with the type the server sent; the lists of names, types and
// first bytes below stand guard where the desktop's database knows less. Any one is enough.
class RunnableFile {
 public:
  RunnableFile() = delete;

  // The name ends in an extension of launchers, scripts or programs (any case).
  static bool hasRunnableName(std::string_view fileName);
  // The content type (parameters and case ignored) is one of launchers, scripts or programs.
  static bool hasRunnableContentType(std::string_view contentType);
  // The bytes start like a program (ELF, a Windows program), a script ("#!") or carry a
  // desktop entry's group header.
  static bool hasRunnableContent(std::string_view firstBytes);

  // The type is a kind of program, script or launcher in the desktop's type database
  // (parameters and case ignored). Data that only derives from a script type (JSON, which the
  // database files under JavaScript) is not.
  static bool isProgramType(std::string_view contentType);
  // The desktop's guess from the name and the first bytes is a program type.
  static bool desktopCallsRunnable(std::string_view fileName, std::string_view firstBytes);

  // All of them for a file on disk; a file that cannot be read counts as runnable.
  static bool isRunnable(const std::filesystem::path& file, std::string_view contentType);
};

}  // namespace nb
