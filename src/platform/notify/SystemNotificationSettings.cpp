/*
 * Works out the running desktop from XDG_CURRENT_DESKTOP, then maps it to a readable place name
 * for its notification settings and to a command that opens them. command() only offers a program
 * that g_find_program_in_path finds, so open() either spawns an installed program without waiting
 * for it or logs and returns false.
 */
#include "platform/notify/SystemNotificationSettings.hpp"

#include <glib.h>

#include <cstdlib>
#include <memory>

#include "platform/foundation/Bundle.hpp"
#include "platform/log/Logger.hpp"

namespace nb {

namespace {

const Logger& log() {
  static const Logger logger(Bundle::main().bundleIdentifier(), "notify");
  return logger;
}

bool onPath(const char* program) {
  // g_find_program_in_path returns a newly allocated path or null; the unique_ptr frees it with
  // g_free, and only whether it is null is used.
  std::unique_ptr<char, void (*)(void*)> found(g_find_program_in_path(program), g_free);
  return found != nullptr;
}

}  // namespace

SystemNotificationSettings::Desktop SystemNotificationSettings::desktop(
    std::string_view currentDesktop) {
  std::string_view rest = currentDesktop;
  // Walks the colon-separated entries in order and the first recognised one wins: "ubuntu:GNOME"
  // stops at "ubuntu" (gnome), "X-Cinnamon" ends as other, and an empty value skips the loop.
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view name = rest.substr(0, colon);
    if (name == "GNOME" || name == "Unity" || name == "ubuntu" || name == "GNOME-Flashback") {
      return Desktop::gnome;
    }
    if (name == "KDE") return Desktop::kde;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return Desktop::other;
}

SystemNotificationSettings::Desktop SystemNotificationSettings::currentDesktop() {
  const char* value = std::getenv("XDG_CURRENT_DESKTOP");
  return desktop(value ? value : "");
}

std::string SystemNotificationSettings::placeName(Desktop desktop) {
  switch (desktop) {
    case Desktop::gnome:
      return "Settings → Notifications → Nimbaro";
    case Desktop::kde:
      return "Plasma's settings: Notifications → Applications → Nimbaro";
    case Desktop::other:
      break;
  }
  return "your desktop's notification settings";
}

std::optional<std::vector<std::string>> SystemNotificationSettings::command(Desktop desktop) {
  switch (desktop) {
    case Desktop::gnome:
      if (onPath("gnome-control-center")) return {{"gnome-control-center", "notifications"}};
      break;
    case Desktop::kde:
      if (onPath("systemsettings")) return {{"systemsettings", "kcm_notifications"}};
      // On KDE, systemsettings is preferred; kcmshell5 is tried only when systemsettings is not on
      // PATH.
      if (onPath("kcmshell5")) return {{"kcmshell5", "kcm_notifications"}};
      break;
    case Desktop::other:
      break;
  }
  return std::nullopt;
}

bool SystemNotificationSettings::open() {
  const std::optional<std::vector<std::string>> argv = command(currentDesktop());
  if (!argv) {
    log().error("no notification settings known for this desktop");
    return false;
  }
  std::vector<char*> args;
  // g_spawn_async takes non-const char pointers, so the strings are copied into owned, which must
  // outlive args through the spawn call.
  std::vector<std::string> owned = *argv;
  for (std::string& a : owned) args.push_back(a.data());
  args.push_back(nullptr);
  GError* error = nullptr;
  const gboolean started = g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH,
                                         nullptr, nullptr, nullptr, &error);
  if (!started) {
    log().error("cannot open the notification settings: %s",
                error && error->message ? error->message : "unknown error");
    if (error) g_error_free(error);
    return false;
  }
  return true;
}

}  // namespace nb
