#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;
typedef struct _GError GError;

namespace nb::test {

// A stand-in for the desktop's StatusNotifierWatcher on the session bus: it records the items
// that register, can say whether a host is there, and reads an item's properties back or
// clicks it, as a tray would. Drive the main context (the GLib loop) for its answers.
class StandInWatcher {
 public:
  // `listsItems` false: a watcher whose host takes registrations but drops the items (GNOME
  // Shell's AppIndicator extension with an item it cannot show): RegisteredStatusNotifierItems
  // stays without them.
  explicit StandInWatcher(bool hostRegistered = true, bool listsItems = true);
  ~StandInWatcher();
  StandInWatcher(const StandInWatcher&) = delete;
  StandInWatcher& operator=(const StandInWatcher&) = delete;

  // True once the watcher's bus name is taken.
  bool ready() const { return owned_; }
  // The services registered so far, in order (the bus names the items gave).
  const std::vector<std::string>& registered() const { return registered_; }

  // A string property of a registered item (bus name, object /StatusNotifierItem); none when
  // the call fails.
  std::optional<std::string> stringProperty(const std::string& service,
                                            const std::string& name) const;
  // The tool tip's title and text.
  std::optional<std::pair<std::string, std::string>> toolTip(const std::string& service) const;
  // Calls the item's Activate(x, y); false when the call fails.
  bool activate(const std::string& service, int x, int y) const;
  // Calls another click method of the item (SecondaryActivate, ContextMenu) the same way.
  bool click(const std::string& service, const std::string& method, int x, int y) const;
  // Hands the item an activation token for its next click (ProvideXdgActivationToken), as
  // KDE's tray does on Wayland; false when the call fails.
  bool provideActivationToken(const std::string& service, const std::string& token) const;
  // Says a host has come (StatusNotifierHostRegistered).
  void registerHost();

  // Takes a registered item off the list and says so (StatusNotifierItemUnregistered), as a
  // watcher does when its host drops the item.
  void dropItem(const std::string& service);

  // The item's menu as a host reads it: the object path its Menu property names, then that
  // object's com.canonical.dbusmenu GetLayout of the whole tree. The top entries' ids and
  // labels; none when the item has no Menu or the layout cannot be read.
  std::optional<std::vector<std::pair<int, std::string>>> menu(const std::string& service) const;
  // Clicks a menu entry (Event "clicked"); false when the call fails.
  bool clickMenuEntry(const std::string& service, int id) const;

  struct Pixmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;
  };
  // The item's IconPixmap; none when it cannot be read.
  std::optional<std::vector<Pixmap>> iconPixmaps(const std::string& service) const;

  // Signals the item sent since the last call, by name.
  std::vector<std::string> takeItemSignals();

 private:
  static void methodCall(GDBusConnection*, const char*, const char*, const char*, const char*,
                         GVariant*, GDBusMethodInvocation*, void*);
  static GVariant* getProperty(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GError**, void*);
  GVariant* itemProperty(const std::string& service, const std::string& name) const;

  GDBusConnection* connection_ = nullptr;
  unsigned registration_ = 0;
  unsigned owner_ = 0;
  unsigned signalSubscription_ = 0;
  bool owned_ = false;
  bool host_ = true;
  bool listsItems_ = true;
  std::vector<std::string> registered_;
  std::vector<std::string> listed_;
  std::vector<std::string> signals_;
};

}  // namespace nb::test
