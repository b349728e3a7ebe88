#include "platform/ui/MenuShortcut.hpp"

#include <stdexcept>

namespace nb {

namespace {

std::string gtkKeyName(const std::string& key) {
  if (key.size() == 1) {
    const char c = key[0];
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return key;
    switch (c) {
      case '\\':
        return "backslash";
      case '[':
        return "bracketleft";
      case ']':
        return "bracketright";
      case ' ':
        return "space";
      default:
        break;
    }
  }
  throw std::invalid_argument("menu shortcut key not supported: \"" + key + "\"");
}

// The key as printed on the keyboard.
std::string displayKeyName(const std::string& key) {
  (void)gtkKeyName(key);  // the same keys as the accelerators
  const char c = key[0];
  if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 'A'));
  if (c == ' ') return "Space";
  return key;
}

}  // namespace

std::string MenuShortcut::displayText() const {
  const std::string name = displayKeyName(key);
  std::string text;
  if (modifiers & command) text += "Ctrl+";
  if (modifiers & shift) text += "Shift+";
  if (modifiers & option) text += "Alt+";
  return text + name;
}

std::string MenuShortcut::gtkAccelerator() const {
  const std::string name = gtkKeyName(key);
  std::string accelerator;
  if (modifiers & shift) accelerator += "<Shift>";
  if (modifiers & command) accelerator += "<Control>";
  if (modifiers & option) accelerator += "<Alt>";
  return accelerator + name;
}

}  // namespace nb
