#include "platform/hotkey/HotKeyService.hpp"

#include <cstdlib>
#include <string_view>

#include "platform/hotkey/PortalHotKeyService.hpp"
#include "platform/hotkey/X11HotKeyService.hpp"

namespace nb {

namespace {

// No display and no bus: every call says so.
class NoHotKeyService final : public HotKeyService {
 public:
  int installHandler(Handler) override { return unavailable; }
  Registration registerHotKey(std::uint32_t, std::uint32_t, HotKeyID) override {
    return {unavailable, std::nullopt};
  }
  void unregisterHotKey(HotKeyRef) override {}
};

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

}  // namespace

std::shared_ptr<HotKeyService> HotKeyService::system() {
  // On a Wayland session an X11 grab would only see keys typed into our own X windows, so the
  // portal is used unless the toolkit itself was sent to X11.
  const char* backend = std::getenv("GDK_BACKEND");
  const bool forcedX11 = backend && std::string_view(backend).starts_with("x11");
  if (set("WAYLAND_DISPLAY") && !forcedX11) return std::make_shared<PortalHotKeyService>();
  if (set("DISPLAY")) return std::make_shared<X11HotKeyService>();
  return std::make_shared<NoHotKeyService>();
}

}  // namespace nb
