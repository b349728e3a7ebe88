#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/widgethost/WidgetFamily.hpp"

namespace nb {

// What `nimbaro-widgets` was asked to do.
struct WidgetHostCommandLine {
  enum class Action { run, add, remove, list, help, version };

  class UsageError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  Action action = Action::run;
  std::string kind;                                  // add
  WidgetFamily family = WidgetFamily::systemMedium;  // add
  int id = 0;                                        // remove
  std::optional<std::string> extensionPath;          // --extension PATH

  // Throws UsageError naming what is wrong: an unknown option, a missing value, an unknown
  // family, an id that is not a whole number, or two actions at once.
  static WidgetHostCommandLine parse(const std::vector<std::string>& arguments);
  static const char* usage();
};

}  // namespace nb
