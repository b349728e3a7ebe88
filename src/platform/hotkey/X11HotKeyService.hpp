#pragma once

#include <memory>
#include <string>

#include "platform/hotkey/HotKeyService.hpp"

namespace nb {

// Hot keys on an X11 display: a passive grab of the combination on the root window, grabbed
// once for every combination of the Caps Lock, Num Lock and Scroll Lock modifiers so that the
// key works whatever lock is on. The process's own display connection is read by a source on
// the default GLib main context. A grab that another client holds is refused by the server
// (BadAccess) and gives `alreadyHeld`.
class X11HotKeyService final : public HotKeyService {
 public:
  // `displayName` as for XOpenDisplay; empty means $DISPLAY. The connection opens when the
  // handler is installed.
  explicit X11HotKeyService(std::string displayName = {});
  ~X11HotKeyService() override;
  X11HotKeyService(const X11HotKeyService&) = delete;
  X11HotKeyService& operator=(const X11HotKeyService&) = delete;

  int installHandler(Handler handler) override;
  Registration registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id) override;
  void unregisterHotKey(HotKeyRef ref) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nb
