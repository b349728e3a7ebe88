#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/MenuShortcut.hpp"

namespace nb {

// One entry of a menu: a button (a title, what it does and, optionally, its key equivalent), a
// divider between runs of buttons, or a submenu of further entries. A button without an
// action, or one that is not enabled, is shown disabled; a disabled submenu shows all its
// entries disabled.
struct CommandItem {
  enum class Kind { button, divider, submenu };

  std::string title;
  std::function<void()> action;
  std::optional<MenuShortcut> shortcut;
  bool enabled = true;
  // The item's help text. GTK 4's menus show a title and a key only (no tooltips, no status
  // line), so the menus leave it out; it stays with the commands as their description.
  std::optional<std::string> helpText = std::nullopt;
  Kind kind = Kind::button;
  // The entries of a submenu.
  std::vector<CommandItem> items = {};
  // The name of the item's application action, for an item whose title changes with a state
  // ("Show Sidebar" / "Hide Sidebar"); empty: named from the title (MenuLayout).
  std::string actionName = {};

  static CommandItem divider() {
    CommandItem item;
    item.kind = Kind::divider;
    return item;
  }
  static CommandItem submenu(std::string title, std::vector<CommandItem> items,
                             bool enabled = true) {
    CommandItem item;
    item.kind = Kind::submenu;
    item.title = std::move(title);
    item.items = std::move(items);
    item.enabled = enabled;
    return item;
  }
};

}  // namespace nb
