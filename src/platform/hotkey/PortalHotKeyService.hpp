#pragma once

#include <memory>
#include <string>

#include "platform/hotkey/HotKeyService.hpp"

namespace nb {

// Hot keys on Wayland, where a client cannot grab keys: the desktop portal's GlobalShortcuts
// interface (org.freedesktop.portal.GlobalShortcuts) on the session bus. A registration
// creates a portal session and binds one shortcut with the combination as its preferred
// trigger; the desktop may ask the user and may choose another trigger. Its Activated signal
// is one press. The portal answers later and nothing waits for it: registerHotKey() gives a
// pending registration at once; the portal's grant (an answer that binds our shortcut) reaches
// the accepted handler, and a refusal, an answer that binds nothing, or a bus without the
// portal's interface the failure handler. Signals are accepted only from the portal's bus name
// and for our own sessions.
class PortalHotKeyService final : public HotKeyService {
 public:
  // The shortcut's identifier within our sessions.
  static constexpr const char* shortcutId = "ask-nb";

  // `busAddress` empty means the session bus.
  explicit PortalHotKeyService(std::string busAddress = {});
  ~PortalHotKeyService() override;
  PortalHotKeyService(const PortalHotKeyService&) = delete;
  PortalHotKeyService& operator=(const PortalHotKeyService&) = delete;

  int installHandler(Handler handler) override;
  Registration registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotKeyID id) override;
  void unregisterHotKey(HotKeyRef ref) override;
  void setFailureHandler(FailureHandler handler) override;
  void setAcceptedHandler(AcceptedHandler handler) override;

  // True once the portal has bound the shortcut of `ref`.
  bool isBound(HotKeyRef ref) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace nb
