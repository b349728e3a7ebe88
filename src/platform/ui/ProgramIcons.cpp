/*
 * Finds the icon folder from the running executable's path through /proc/self/exe and adds it to
 * the default display's icon theme search path, at most once per process.
 */
#include "platform/ui/ProgramIcons.hpp"

#include <gtkmm.h>

#include <system_error>

namespace nb {

std::optional<std::filesystem::path> ProgramIcons::folder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || program.empty()) return std::nullopt;
  const std::filesystem::path icons = program.parent_path().parent_path() / "share" / "icons";
  if (!std::filesystem::is_directory(icons, error)) return std::nullopt;
  return icons;
}

void ProgramIcons::install() {
  // The flag is set only after a display is found, so a call made before the display exists does
  // nothing and a later call can still install the folder.
  static bool installed = false;
  if (installed) return;
  const Glib::RefPtr<Gdk::Display> display = Gdk::Display::get_default();
  if (!display) return;
  installed = true;
  if (const auto icons = folder()) {
    Gtk::IconTheme::get_for_display(display)->add_search_path(icons->string());
  }
}

}  // namespace nb
