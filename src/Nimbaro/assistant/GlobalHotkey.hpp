#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/Published.hpp"
#include "platform/hotkey/HotKeyID.hpp"
#include "platform/hotkey/HotKeyService.hpp"

namespace nb {

class SettingsStore;

// The system-wide key combination that calls up the assistant panel. Each press becomes the
// in-process notification didFireNotification() (object: the hot-key id as std::uint32_t),
// which the panel controller observes. The stored combination is in the design's values
// (KeyCombination): Ctrl+Shift+Space by default. Main thread only.
//
// Where the desktop gives no system-wide key (a Wayland desktop without the portal's global
// shortcuts, or one that refuses them), `unavailable` says so: the assistant's pane and the
// Help menu then name the command a desktop's own keyboard settings can run instead
// (toggleCommand), which toggles the panel in the running instance like a press.
class GlobalHotkey : public ObservableObject {
 public:
  // The process's hotkey, on the desktop's hot-key service and SettingsStore::shared(), kept for
  // the life of the process.
  static GlobalHotkey& shared();

  // The bundle identifier without its last component, followed by ".globalHotkey.didFire".
  static const std::string& didFireNotification();

  // The identifier registered with the combination: signature 'NBAS', id 1.
  static constexpr HotKeyID hotKeyId{fourCharCode("NBAS"), 1};

  // A hotkey on `service` reading `settings` (tests; shared() makes the process's one).
  GlobalHotkey(std::shared_ptr<HotKeyService> service, SettingsStore& settings);
  // Takes the combination off the service.
  ~GlobalHotkey();
  GlobalHotkey(const GlobalHotkey&) = delete;
  GlobalHotkey& operator=(const GlobalHotkey&) = delete;

  // Takes any previous registration off, then registers the stored combination when the
  // setting is on. True when the combination is now held or asked for from a desktop that
  // answers later; the success line is logged once the desktop has granted it.
  bool register_();
  // Takes the combination off; harmless when none is held. The handler stays installed.
  void unregister();
  // Posts didFireNotification() with `id` on the default notification centre.
  void postDidFire(std::uint32_t id);

  // The hot-key service's handler: defers the posting to the next turn of the main executor.
  // Every event counts, whatever its signature and id. Gives 0 in every case.
  static int handleHotKeyEvent(const std::optional<HotKeyID>& event);

  // The command line that toggles the assistant panel of the running instance.
  static constexpr const char* toggleCommand = "nimbaro --toggle-ask-nb";

  // True after the last registration failed (no global shortcuts here, or the desktop refused
  // the combination); false while none was tried, once one is granted, and after unregister().
  Published<bool> unavailable{false, this};

  bool isRegistered() const { return hotKeyRef_.has_value(); }
  bool hasEventHandler() const { return eventHandler_; }

 private:
  // Announces only real changes: the menus are made again on every announcement.
  void setUnavailable(bool value);

  std::shared_ptr<HotKeyService> service_;
  SettingsStore& settings_;
  std::optional<HotKeyService::HotKeyRef> hotKeyRef_;
  bool eventHandler_ = false;
  // The combination of a registration the desktop has still to grant; the success line names
  // it once the grant comes.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> awaitingGrant_;
};

}  // namespace nb
