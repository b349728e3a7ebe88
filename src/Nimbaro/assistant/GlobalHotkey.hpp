#pragma once

#include <cstdint>
#include <string>

namespace nb {

// The system-wide key combination that calls up the assistant panel. Each press becomes the
// in-process notification didFireNotification() (object: the hot-key id as std::uint32_t),
// which the panel controller observes. Main thread only.
//
// This build registers nothing yet: register_() reports that no combination is held, so the
// assistant is reached from the Help menu, the menu bar popover and its settings pane.
class GlobalHotkey {
 public:
  // The process's hotkey, kept for the life of the process.
  static GlobalHotkey& shared();

  // The bundle identifier without its last component, followed by ".globalHotkey.didFire".
  static const std::string& didFireNotification();

  // Takes any previous registration off, then registers the stored combination when the
  // setting is on. True when the combination is now held.
  bool register_();
  // Takes the combination off; harmless when none is held.
  void unregister();
  // Posts didFireNotification() with `id` on the default notification centre.
  void postDidFire(std::uint32_t id);

 private:
  GlobalHotkey() = default;
};

}  // namespace nb
