#pragma once

#include <string>

namespace nb {

// What `nimbaro --help` prints: the program's commands and where this run keeps its settings
// and data, with the real folders of this run (they follow XDG_DATA_HOME and XDG_CACHE_HOME).
class CommandLineHelp {
 public:
  CommandLineHelp() = delete;

  static std::string text();
  // What `nimbaro --version` prints: "nimbaro <version> (build <build>)" and a newline.
  static std::string versionText();
};

}  // namespace nb
