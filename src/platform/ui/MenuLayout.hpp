#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/CommandGroup.hpp"

namespace nb {

// Where a scene's command groups end up in the application's menus, as plain data the GTK
// menu model is drawn from: the top-level menus in order, their sections (runs of items
// between dividers; each group starts a section of its own), action names, accelerators and
// enabled states. No toolkit here.
struct MenuLayout {
  struct Entry {
    std::string title;
    // The application action behind a button ("new-tab"), or the action a submenu reports its
    // state through ("tab-bar-style"). Empty for a button without an action. Named after what
    // the item does, so that it stays the same whatever else the menus hold and a desktop
    // shortcut can run it (`gapplication action <id> new-tab`): see actionName().
    std::string actionName;
    std::function<void()> action;
    // GTK accelerator syntax; none when the item has no shortcut, another item took it, or
    // the key belongs to text fields (MenuShortcut::isTextFieldKey).
    std::optional<std::string> accelerator;
    // Whether the menu shows the key beside the title: not when the title names it already
    // ("Ask NB (Shift+Ctrl+Space)"), which would show it twice. The key works either way.
    bool acceleratorShown = true;
    // False for an item declared disabled, a button without an action and every item of a
    // disabled submenu.
    bool enabled = true;
    bool isSubmenu = false;
    std::vector<std::vector<Entry>> sections;  // of a submenu
  };
  using Section = std::vector<Entry>;
  struct Menu {
    std::string title;
    std::vector<Section> sections;
  };

  static constexpr const char* fileMenuTitle = "File";
  static constexpr const char* viewMenuTitle = "View";
  static constexpr const char* helpMenuTitle = "Help";

  // The sections that go right after the application menu's About item.
  std::vector<Section> afterAppInfo;
  // File, View, the scene's own menus, Help — each only when a group fills it.
  std::vector<Menu> menus;

  // Lays the groups out. Two items may declare the same key equivalent; GTK would then pick
  // one of them by chance, so the key is given to one item only: the first enabled item in
  // menu order (application menu, then the menus left to right, each from the top). When
  // none of them is enabled the first one keeps it, which does nothing. The other items show
  // no key. Because the menus are laid out again whenever their models change, a key moves
  // to another item as soon as its enabled state does.
  // Throws std::invalid_argument when an item's shortcut names a key GTK cannot take.
  static MenuLayout make(const std::vector<CommandGroup>& groups);

  // The action name a title gives: its letters and digits in lower case, every other run of
  // characters one "-", without a trailing check mark, ellipsis or part in parentheses ("Ask
  // NB (Shift+Ctrl+Space)" → "ask-nb", "Find Ticker…" → "find-ticker"). An item of a submenu
  // is named after the submenu too ("tab-bar-style-top-bar"). "command" for a title with no
  // letter or digit; a name given twice gets "-2", "-3" … in menu order.
  static std::string actionName(const std::string& title);

  // The menu of that title, or null.
  const Menu* menu(const std::string& title) const;
  // Every entry (buttons and submenus) depth-first in menu order.
  std::vector<const Entry*> entries() const;
};

}  // namespace nb
