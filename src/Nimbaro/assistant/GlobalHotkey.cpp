#include "Nimbaro/assistant/GlobalHotkey.hpp"

#include <any>

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/NotificationCenter.hpp"

namespace nb {

GlobalHotkey& GlobalHotkey::shared() {
  static GlobalHotkey hotkey;
  return hotkey;
}

const std::string& GlobalHotkey::didFireNotification() {
  static const std::string name = [] {
    std::string identifier = Bundle::main().bundleIdentifier();
    const auto dot = identifier.rfind('.');
    if (dot != std::string::npos) identifier.resize(dot);
    return identifier + ".globalHotkey.didFire";
  }();
  return name;
}

bool GlobalHotkey::register_() {
  return false;
}

void GlobalHotkey::unregister() {}

void GlobalHotkey::postDidFire(std::uint32_t id) {
  NotificationCenter::defaultCenter().post(didFireNotification(), std::any(id));
}

}  // namespace nb
