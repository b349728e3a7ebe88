#pragma once

#include <string>

namespace nb {

// A script the web view runs in every page it loads, in the page's own script world.
struct UserScript {
  enum class InjectionTime { atDocumentStart, atDocumentEnd };

  std::string source;
  InjectionTime injectionTime = InjectionTime::atDocumentStart;
  // True: the main frame only; false: every frame.
  bool forMainFrameOnly = true;
};

}  // namespace nb
