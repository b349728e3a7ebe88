#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace nb::test {

// The GNOME Shell of a GUI test's session (tests/support/gui-session, NB_GUI_GNOME=1), seen and
// driven as a user and the Shell's own helpers do: the windows it manages and which one has the
// focus (its introspection interface), pictures of the whole screen (its screenshot interface),
// keys typed on a virtual keyboard (mutter's remote-desktop interface), its tray's watcher and
// its extensions. The Shell lets only the desktop portal look at windows and the screen, so this
// process takes the portal's bus name. Calls wait for their answers; none needs this thread's
// main loop.
class GnomeShell {
 public:
  static constexpr const char* trayExtension = "ubuntu-appindicators@ubuntu.com";

  // Why the session has no GNOME Shell to test under, or none when it has one.
  static std::optional<std::string> unavailable();
  // The folder the Shell reads desktop entries from (the session's, not this process's own
  // XDG folders).
  static std::filesystem::path applicationsFolder();

  // Opens the virtual keyboard and pointer, leaves the overview the Shell starts in (so windows
  // get the focus) and takes off the banner the Shell shows at start for a session of root's.
  // Throws std::runtime_error where the Shell does not answer.
  GnomeShell();
  ~GnomeShell();
  GnomeShell(const GnomeShell&) = delete;
  GnomeShell& operator=(const GnomeShell&) = delete;

  struct Window {
    std::string appId;  // the desktop entry the Shell matched the window to ("….desktop")
    std::string title;
    bool focused = false;
  };
  std::vector<Window> windows() const;

  // The whole screen as the Shell draws it, into a PNG file.
  bool screenshot(const std::filesystem::path& file) const;
  // Presses the keys (X keysyms) together and lets them go in the reverse order.
  void pressKeys(std::initializer_list<std::uint32_t> keysyms) const;
  // Moves the virtual pointer to a point of the screen (its pixels, from the top-left corner),
  // where it rests (a banner under it stays open and shows its buttons).
  void movePointer(int x, int y) const;
  // Moves the pointer there and clicks the left button.
  void click(int x, int y) const;
  // The items the tray extension's watcher lists (org.kde.StatusNotifierWatcher).
  std::vector<std::string> registeredItems() const;
  // Whether the tray extension's watcher is on the bus.
  bool watcherPresent() const;
  bool disableExtension(const std::string& uuid) const;
  // What the Shell (and its extensions) logged so far.
  std::string log() const;

 private:
  std::shared_ptr<GDBusConnection> bus_;
  void send(const char* method, GVariant* parameters) const;

  std::string inputSession_;
};

}  // namespace nb::test
