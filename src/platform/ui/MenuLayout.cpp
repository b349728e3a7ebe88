/*
 * Turns command groups into a MenuLayout. A Builder walks each group's items, splitting them into
 * sections at dividers, naming actions and working out enabled states and accelerators, with one
 * name counter shared across all groups. make() builds the placements in the order the menus
 * appear, so that repeated names get their suffixes in menu order. It then drops File, View and
 * Help when they are empty, and walks every entry depth-first so that each accelerator stays on a
 * single item.
 */
#include "platform/ui/MenuLayout.hpp"

#include <map>
#include <utility>

namespace nb {

namespace {

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct Builder {
  // How many times each base name has been handed out across the whole layout; the count picks the
  // suffix, so a third "close" becomes "close-3".
  std::map<std::string, int> taken;
  std::string prefix;  // the enclosing submenu's name and "-"

  std::string uniqueName(const CommandItem& item) {
    // An explicit actionName is used as given, without the submenu prefix; only names derived from
    // the title get the prefix.
    const std::string base =
        item.actionName.empty() ? prefix + MenuLayout::actionName(item.title) : item.actionName;
    const int count = ++taken[base];
    return count == 1 ? base : base + "-" + std::to_string(count);
  }

  MenuLayout::Entry entry(const CommandItem& item, bool parentEnabled) {
    MenuLayout::Entry e;
    e.title = item.title;
    if (item.kind == CommandItem::Kind::submenu) {
      e.isSubmenu = true;
      e.enabled = parentEnabled && item.enabled;
      e.actionName = uniqueName(item);
      // The prefix is saved and restored around the recursion, so nested submenus chain their
      // names ("a-b-") and the items after a submenu get the outer prefix back.
      const std::string outer = prefix;
      prefix = e.actionName + "-";
      e.sections = sections(item.items, e.enabled);
      prefix = outer;
      return e;
    }
    // A button without an action stays disabled and takes no name from the counter.
    e.enabled = parentEnabled && item.enabled && static_cast<bool>(item.action);
    if (item.action) {
      e.action = item.action;
      e.actionName = uniqueName(item);
    }
    // A key every text field owns would be taken from the focused field by the window: the
    // item keeps it out of the menus and works from the menu only.
    if (item.shortcut && !item.shortcut->isTextFieldKey()) {
      e.accelerator = item.shortcut->gtkAccelerator();
      // False when the title already contains the key's display text.
      e.acceleratorShown = item.title.find(item.shortcut->displayText()) == std::string::npos;
    }
    return e;
  }

  // Splits items at dividers; empty runs (two dividers in a row, a leading divider) vanish.
  std::vector<MenuLayout::Section> sections(const std::vector<CommandItem>& items, bool enabled) {
    // Starting with one empty section lets the first item land without a check; an empty item list
    // ends with no section at all once that section is popped.
    std::vector<MenuLayout::Section> out(1);
    for (const CommandItem& item : items) {
      if (item.kind == CommandItem::Kind::divider) {
        // A trailing divider also opens a section here, which stays empty and is removed after the
        // loop.
        if (!out.back().empty()) out.emplace_back();
        continue;
      }
      out.back().push_back(entry(item, enabled));
    }
    if (out.back().empty()) out.pop_back();
    return out;
  }
};

// Pre-order, a submenu before its children. The pointers point into the layout's vectors, so they
// stay valid only while those vectors are not resized or moved.
void collect(std::vector<MenuLayout::Section>& sections, std::vector<MenuLayout::Entry*>& out) {
  for (auto& section : sections) {
    for (auto& e : section) {
      out.push_back(&e);
      if (e.isSubmenu) collect(e.sections, out);
    }
  }
}

void collect(const std::vector<MenuLayout::Section>& sections,
             std::vector<const MenuLayout::Entry*>& out) {
  for (const auto& section : sections) {
    for (const auto& e : section) {
      out.push_back(&e);
      if (e.isSubmenu) collect(e.sections, out);
    }
  }
}

}  // namespace

std::string MenuLayout::actionName(const std::string& title) {
  std::string text = title;
  // Trimming repeats until a pass removes nothing, so stacked endings go in any order: "Ask NB
  // (Shift+Ctrl+Space)" loses the parenthetical, then its trailing space, leaving "Ask NB".
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    for (const char* end : {"\u2713", "\u2026", "..."}) {
      if (endsWith(text, end)) {
        text.resize(text.size() - std::string(end).size());
        trimmed = true;
      }
    }
    if (endsWith(text, ")")) {
      const std::size_t open = text.rfind('(');
      // open > 0 keeps a title that is wholly in parentheses; rfind cuts only the last
      // parenthetical on each pass.
      if (open != std::string::npos && open > 0) {
        text.resize(open);
        trimmed = true;
      }
    }
  }
  std::string name;
  bool dash = false;
  // Every byte outside ASCII letters and digits counts as a separator, each byte of a multi-byte
  // UTF-8 character included. A dash is written only before the next kept character and never
  // first, so leading and trailing separators leave none.
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (dash && !name.empty()) name += '-';
      name += static_cast<char>(c);
      dash = false;
    } else if (c >= 'A' && c <= 'Z') {
      if (dash && !name.empty()) name += '-';
      name += static_cast<char>(c - 'A' + 'a');
      dash = false;
    } else {
      dash = true;
    }
  }
  return name.empty() ? "command" : name;
}

MenuLayout MenuLayout::make(const std::vector<CommandGroup>& groups) {
  MenuLayout layout;
  Builder builder;
  Menu file{fileMenuTitle, {}};
  Menu view{viewMenuTitle, {}};
  Menu help{helpMenuTitle, {}};
  std::vector<Menu> own;

  auto append = [](std::vector<Section>& into, std::vector<Section> sections) {
    for (auto& s : sections) into.push_back(std::move(s));
  };

  // Names given twice are told apart in menu order, so that they do not depend on the order
  // in which the scene happens to list its groups.
  auto groupsAt = [&groups](CommandGroup::Placement placement) {
    std::vector<const CommandGroup*> out;
    for (const CommandGroup& g : groups) {
      if (g.placement == placement) out.push_back(&g);
    }
    return out;
  };
  for (const CommandGroup* g : groupsAt(CommandGroup::Placement::afterAppInfo)) {
    append(layout.afterAppInfo, builder.sections(g->items, true));
  }
  for (const CommandGroup* g : groupsAt(CommandGroup::Placement::replacingNewItem)) {
    append(file.sections, builder.sections(g->items, true));
  }
  for (const CommandGroup* g : groupsAt(CommandGroup::Placement::afterToolbar)) {
    append(view.sections, builder.sections(g->items, true));
  }
  for (const CommandGroup* g : groupsAt(CommandGroup::Placement::menu)) {
    Menu menu{g->title, builder.sections(g->items, true)};
    own.push_back(std::move(menu));
  }
  for (const CommandGroup* g : groupsAt(CommandGroup::Placement::replacingHelp)) {
    append(help.sections, builder.sections(g->items, true));
  }

  if (!file.sections.empty()) layout.menus.push_back(std::move(file));
  if (!view.sections.empty()) layout.menus.push_back(std::move(view));
  for (Menu& m : own) layout.menus.push_back(std::move(m));
  if (!help.sections.empty()) layout.menus.push_back(std::move(help));

  // One item per key equivalent (see the header).
  std::vector<Entry*> all;
  collect(layout.afterAppInfo, all);
  for (Menu& m : layout.menus) collect(m.sections, all);
  std::map<std::string, Entry*> owner;
  for (Entry* e : all) {
    if (!e->accelerator) continue;
    auto [it, inserted] = owner.emplace(*e->accelerator, e);
    // The first item with the key keeps it unless it is disabled and a later one is enabled; once
    // an enabled item owns the key, no later item replaces it.
    if (!inserted && !it->second->enabled && e->enabled) it->second = e;
  }
  for (Entry* e : all) {
    if (e->accelerator && owner.at(*e->accelerator) != e) e->accelerator.reset();
  }
  return layout;
}

const MenuLayout::Menu* MenuLayout::menu(const std::string& title) const {
  for (const Menu& m : menus) {
    if (m.title == title) return &m;
  }
  return nullptr;
}

std::vector<const MenuLayout::Entry*> MenuLayout::entries() const {
  std::vector<const Entry*> out;
  collect(afterAppInfo, out);
  for (const Menu& m : menus) collect(m.sections, out);
  return out;
}

}  // namespace nb
