#pragma once

#include <functional>
#include <optional>
#include <string>

namespace nb {

// One item of a menu: a title, what it does and, optionally, its keyboard shortcut in GTK's
// accelerator syntax ("<Control>q"). An item without an action is shown disabled.
struct CommandItem {
  std::string title;
  std::function<void()> action;
  std::optional<std::string> accelerator;
};

}  // namespace nb
