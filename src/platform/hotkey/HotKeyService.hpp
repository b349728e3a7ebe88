#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/hotkey/HotKeyID.hpp"

namespace nb {

// The desktop's system-wide hot keys: a combination registered here is delivered to this
// process whichever window has the keyboard. Key codes and modifier masks are the design's
// values (KeyCombination.hpp). Main thread only; the handler is called on the main thread.
class HotKeyService {
 public:
  using HotKeyRef = std::uint64_t;
  // One press of a registered combination.
  using Handler = std::function<void(HotKeyID)>;
  // A registration that was accepted but failed later (the desktop refused it afterwards).
  using FailureHandler = std::function<void(HotKeyRef, int status)>;
  // A registration the desktop answers later has been granted.
  using AcceptedHandler = std::function<void(HotKeyRef)>;

  // Status values; 0 is success.
  static constexpr int noErr = 0;
  // Another client already holds the combination.
  static constexpr int alreadyHeld = -9878;
  // The key code or a modifier has no counterpart on this desktop.
  static constexpr int unsupportedCombination = -9879;
  // No display connection, no session bus, or the desktop offers no global shortcuts.
  static constexpr int unavailable = -9880;
  // The desktop answered but bound nothing (it declined, or the user assigned no key).
  static constexpr int refused = -9877;

  struct Registration {
    int status = noErr;
    std::optional<HotKeyRef> ref;
    // True when the desktop answers later: the accepted or the failure handler tells how.
    bool pending = false;
  };

  virtual ~HotKeyService() = default;

  // Installs the process's one handler for hot-key presses. noErr or a failure status.
  virtual int installHandler(Handler handler) = 0;
  // Registers `keyCode` with `modifiers`; presses come back to the handler with `id`.
  virtual Registration registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                      HotKeyID id) = 0;
  // Takes a registration off; unknown references are ignored.
  virtual void unregisterHotKey(HotKeyRef ref) = 0;
  // Told when an accepted registration fails afterwards (the desktop portal answers later).
  virtual void setFailureHandler(FailureHandler handler) { (void)handler; }
  // Told when a pending registration has been granted.
  virtual void setAcceptedHandler(AcceptedHandler handler) { (void)handler; }

  // The service of this session: the desktop portal's global shortcuts on Wayland, a key grab
  // on the root window on X11, and a service whose every call fails with `unavailable` when
  // neither exists.
  static std::shared_ptr<HotKeyService> system();
};

}  // namespace nb
