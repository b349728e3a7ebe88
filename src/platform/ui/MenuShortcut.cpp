#include "platform/ui/MenuShortcut.hpp"

#include <gtk/gtk.h>

#include <memory>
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

}  // namespace

std::string MenuShortcut::displayText() const {
  // GTK's own label of the accelerator, the text its menus show beside an item: every other
  // text that names a key is made here, so all of them read the same (order, key names,
  // and the desktop's language where GTK is translated).
  const std::string accelerator = gtkAccelerator();
  guint keyval = 0;
  GdkModifierType mods = GdkModifierType(0);
  if (!gtk_accelerator_parse(accelerator.c_str(), &keyval, &mods) || keyval == 0) {
    throw std::invalid_argument("menu shortcut GTK cannot read: \"" + accelerator + "\"");
  }
  std::unique_ptr<char, void (*)(void*)> label(gtk_accelerator_get_label(keyval, mods), g_free);
  return label ? std::string(label.get()) : accelerator;
}

bool MenuShortcut::isTextFieldKey() const {
  static const MenuShortcut keys[] = {
      {"a", command},         {"c", command},         {"v", command},
      {"x", command},         {"z", command},         {"z", command | shift},
      {"a", command | shift}, {"u", command | shift}, {" ", command},
  };
  for (const MenuShortcut& k : keys) {
    if (k == *this) return true;
  }
  return false;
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
