#pragma once

#include <string>

namespace nb {

// The key equivalent of a menu item: one key and the modifiers held with it, in the vocabulary
// the application is written in (Command, Shift, Option). On GTK, Command is the Control key
// and Option the Alt key.
struct MenuShortcut {
  enum Modifier : unsigned {
    command = 1u << 0,
    shift = 1u << 1,
    option = 1u << 2,
  };

  // The key as typed without modifiers: a lower-case letter, a digit, "\\", "[", "]" or " "
  // (the space bar).
  std::string key;
  unsigned modifiers = command;

  // The shortcut in GTK's accelerator syntax ("<Shift><Control>t", "<Control>backslash").
  // Throws std::invalid_argument for a key outside the list above or an upper-case letter
  // (Shift is a modifier, never part of the key).
  std::string gtkAccelerator() const;
  // The shortcut as the user reads it in titles, tooltips and captions: GTK's own label of
  // the accelerator, which its menus show beside the item ("Ctrl+T", "Ctrl+Backslash",
  // "Shift+Ctrl+Space": Shift, Ctrl, Alt, then the key). Every text that names a shortcut is
  // made with this, so menus, hints and captions agree. Throws std::invalid_argument like
  // gtkAccelerator().
  std::string displayText() const;

  // Whether the desktop gives this key to every text field, so that a window-wide key must
  // never take it from a focused one (the page's fields or the application's own): cut, copy,
  // paste, select all and none, undo and redo, the input method's key for typing a character
  // by its code point (Shift+Ctrl+U, GTK and IBus) and its switch (Ctrl+Space).
  bool isTextFieldKey() const;

  bool operator==(const MenuShortcut&) const = default;
};

}  // namespace nb
