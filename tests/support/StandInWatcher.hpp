#pragma once

#include <optional>
#include <string>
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
  explicit StandInWatcher(bool hostRegistered = true);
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
  // Says a host has come (StatusNotifierHostRegistered).
  void registerHost();

  // Signals the item sent since the last call, by name.
  std::vector<std::string> takeItemSignals();

 private:
  static void methodCall(GDBusConnection*, const char*, const char*, const char*, const char*,
                         GVariant*, GDBusMethodInvocation*, void*);
  static GVariant* getProperty(GDBusConnection*, const char*, const char*, const char*,
                               const char*, GError**, void*);
  GVariant* itemProperty(const std::string& service, const std::string& name) const;

  GDBusConnection* connection_ = nullptr;
  unsigned registration_ = 0;
  unsigned owner_ = 0;
  unsigned signalSubscription_ = 0;
  bool owned_ = false;
  bool host_ = true;
  std::vector<std::string> registered_;
  std::vector<std::string> signals_;
};

}  // namespace nb::test
