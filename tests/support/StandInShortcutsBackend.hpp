#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/BusThread.hpp"
#include "support/ChildProcess.hpp"
#include "support/TempDir.hpp"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusNodeInfo GDBusNodeInfo;
typedef struct _GVariant GVariant;
typedef struct _GDBusMethodInvocation GDBusMethodInvocation;
typedef struct _GError GError;

namespace nb::test {

// The desktop portal as a desktop without a global-shortcuts backend of its own would have
// it, with one stood in: the real frontend (xdg-desktop-portal, on the session bus as
// org.freedesktop.portal.Desktop) and, behind it, a GlobalShortcuts backend of this test
// (org.freedesktop.impl.portal.GlobalShortcuts) that grants every shortcut asked for. The
// frontend finds the backend through a portals folder of its own (XDG_DESKTOP_PORTAL_DIR) for a
// desktop of its own name (XDG_CURRENT_DESKTOP). The backend answers on a thread of its own.
class StandInShortcutsBackend {
 public:
  static constexpr const char* frontendProgram = "/usr/libexec/xdg-desktop-portal";

  // Starts the backend, then the frontend; ready() tells when the frontend is on the bus.
  StandInShortcutsBackend();
  ~StandInShortcutsBackend();
  StandInShortcutsBackend(const StandInShortcutsBackend&) = delete;
  StandInShortcutsBackend& operator=(const StandInShortcutsBackend&) = delete;

  // True once the frontend owns its bus name (waits up to `seconds`).
  bool waitUntilReady(int seconds);
  // What the frontend asked of the backend, in order: "CreateSession <app id>",
  // "BindShortcuts <id>:<preferred trigger>".
  std::vector<std::string> calls() const;
  // The session the frontend last created with the backend; empty before.
  std::string session() const;
  // Says the shortcut was pressed, as the desktop's backend does.
  void activate(const std::string& shortcut);
  // The frontend's standard error (its warnings), for failure messages.
  std::string frontendLog() const;

 private:
  void setUp(GDBusConnection* bus);
  static void call(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant*,
                   GDBusMethodInvocation*, void*);
  static GVariant* property(GDBusConnection*, const char*, const char*, const char*, const char*,
                            GError**, void*);

  TempDir portals_{"nb-portals"};
  mutable std::mutex mutex_;
  GDBusNodeInfo* info_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::vector<std::string> calls_;
  std::string session_;
  std::unique_ptr<BusThread> backend_;
  std::unique_ptr<ChildProcess> frontend_;
};

}  // namespace nb::test
