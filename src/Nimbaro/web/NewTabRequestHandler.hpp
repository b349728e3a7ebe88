#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/URL.hpp"

namespace nb {

// Where a page's request for a new window on an in-app address goes when workspaces are on: a
// new, active workspace tab. The application installs the workspace controller's operation
// here once it exists; until then (or when it is taken out again) the opener shows the page.
class NewTabRequestHandler {
 public:
  using Handler = std::function<void(const URL& url, const std::optional<std::string>& title,
                                     const std::optional<std::string>& ticker)>;

  NewTabRequestHandler() = delete;

  // Main thread. An empty handler takes the installed one out.
  static void install(Handler handler);
  static bool isInstalled();
  // Hands the address to the installed handler; false when none is installed.
  static bool open(const URL& url, const std::optional<std::string>& title = std::nullopt,
                   const std::optional<std::string>& ticker = std::nullopt);
};

}  // namespace nb
