#pragma once

#include <functional>
#include <string>
#include <vector>

namespace nb {

// The windows whose titles follow the current page, as the window-title rule sees them. Windows
// are a toolkit matter: the application fills this in with its main windows (every other window
// keeps its own title); tests give stand-ins.
struct WindowTitleSink {
  struct Window {
    std::function<bool()> isVisible;
    std::function<void(const std::string&)> setTitle;
  };

  // The windows in the order the application lists them; empty when none is installed.
  std::function<std::vector<Window>()> windows;
};

}  // namespace nb
