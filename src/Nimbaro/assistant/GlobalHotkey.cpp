/*
 * Registers the stored key combination with a hot-key service and turns each press into a
 * notification posted on the main thread. register_() reads the settings, installs the event
 * handler once, then registers. The failure and accepted handlers installed with it settle answers
 * the desktop gives later, matched against hotKeyRef_ and awaitingGrant_. Every outcome reaches
 * `unavailable` through setUnavailable().
 */
#include "Nimbaro/assistant/GlobalHotkey.hpp"

#include <any>
#include <limits>
#include <utility>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/shared/Log.hpp"
#include "platform/async/Executor.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/NotificationCenter.hpp"

namespace nb {

namespace {

constexpr std::uint32_t kDefaultKeyCode = 49;     // Space
constexpr std::uint32_t kDefaultModifiers = 768;  // Command (Ctrl here) + Shift

// A stored value outside 0…2^32-1 can only come from editing the settings by hand; the
// default stands in for it.
std::uint32_t unsigned32(std::int64_t value, std::uint32_t fallback) {
  // For example -1 or 4294967296 gives the fallback; 4294967295 passes.
  if (value < 0 || value > std::int64_t(std::numeric_limits<std::uint32_t>::max())) {
    return fallback;
  }
  return static_cast<std::uint32_t>(value);
}

void post(std::uint32_t id) {
  // The id travels as a std::uint32_t inside std::any, so observers must cast to that exact type.
  NotificationCenter::defaultCenter().post(GlobalHotkey::didFireNotification(), std::any(id));
}

}  // namespace

GlobalHotkey& GlobalHotkey::shared() {
  static GlobalHotkey hotkey(HotKeyService::system(), SettingsStore::shared());
  return hotkey;
}

const std::string& GlobalHotkey::didFireNotification() {
  static const std::string name = [] {
    std::string identifier = Bundle::main().bundleIdentifier();
    const auto dot = identifier.rfind('.');
    // With no dot the whole identifier is kept: "a.b.c" gives "a.b.globalHotkey.didFire", "abc"
    // gives "abc.globalHotkey.didFire".
    if (dot != std::string::npos) identifier.resize(dot);
    return identifier + ".globalHotkey.didFire";
  }();
  return name;
}

GlobalHotkey::GlobalHotkey(std::shared_ptr<HotKeyService> service, SettingsStore& settings)
    : service_(std::move(service)), settings_(settings) {}

GlobalHotkey::~GlobalHotkey() {
  // Both handlers capture `this`, so they are cleared before the object goes.
  service_->setFailureHandler(nullptr);
  service_->setAcceptedHandler(nullptr);
  unregister();
}

bool GlobalHotkey::register_() {
  // Cleared first, so a return on any path below leaves no grant awaited from an earlier
  // registration.
  awaitingGrant_.reset();
  if (hotKeyRef_) {
    service_->unregisterHotKey(*hotKeyRef_);
    hotKeyRef_.reset();
  }
  if (!settings_.globalHotkeyEnabled.get()) {
    setUnavailable(false);
    return false;
  }

  const std::uint32_t keyCode = unsigned32(settings_.globalHotkeyKeyCode.get(), kDefaultKeyCode);
  const std::uint32_t modifiers =
      unsigned32(settings_.globalHotkeyModifiers.get(), kDefaultModifiers);

  // Installed once per object; eventHandler_ stays true afterwards, and unregister() leaves it.
  if (!eventHandler_) {
    const int status =
        service_->installHandler([](HotKeyID event) { (void)handleHotKeyEvent(event); });
    if (status != HotKeyService::noErr) {
      Log::askNB().error("InstallEventHandler failed: %d", status);
      setUnavailable(true);
      return false;
    }
    eventHandler_ = true;
    // A registration the desktop refuses after accepting it is a failed registration too.
    service_->setFailureHandler([this](HotKeyService::HotKeyRef ref, int failure) {
      // A report for any other ref belongs to a registration already replaced and is ignored.
      if (hotKeyRef_ != ref) return;
      hotKeyRef_.reset();
      awaitingGrant_.reset();
      Log::askNB().error("RegisterEventHotKey failed: %d", failure);
      setUnavailable(true);
    });
    service_->setAcceptedHandler([this](HotKeyService::HotKeyRef ref) {
      if (hotKeyRef_ != ref || !awaitingGrant_) return;
      // std::exchange clears the pending pair, so a repeated acceptance logs nothing.
      const auto [key, mod] = *std::exchange(awaitingGrant_, std::nullopt);
      Log::askNB().info("global hotkey registered (key=%u, mod=%u)", key, mod);
      setUnavailable(false);
    });
  }

  const HotKeyService::Registration registration =
      service_->registerHotKey(keyCode, modifiers, hotKeyId);
  if (registration.status == HotKeyService::noErr && registration.ref) {
    hotKeyRef_ = registration.ref;
    // The desktop answers later; `unavailable` keeps its previous value until the accepted or
    // failure handler runs.
    if (registration.pending) {
      awaitingGrant_ = std::pair{keyCode, modifiers};
    } else {
      Log::askNB().info("global hotkey registered (key=%u, mod=%u)", keyCode, modifiers);
      setUnavailable(false);
    }
    return true;
  }
  Log::askNB().error("RegisterEventHotKey failed: %d", registration.status);
  setUnavailable(true);
  return false;
}

void GlobalHotkey::setUnavailable(bool value) {
  if (unavailable.get() != value) unavailable = value;
}

void GlobalHotkey::unregister() {
  // Cleared even when nothing is held.
  setUnavailable(false);
  awaitingGrant_.reset();
  if (!hotKeyRef_) return;
  service_->unregisterHotKey(*hotKeyRef_);
  hotKeyRef_.reset();
}

void GlobalHotkey::postDidFire(std::uint32_t id) {
  post(id);
}

int GlobalHotkey::handleHotKeyEvent(const std::optional<HotKeyID>& event) {
  if (!event) return 0;
  const std::uint32_t id = event->id;
  // An empty event posts nothing; otherwise the id is captured by value and the notification goes
  // out on a later turn, unlike postDidFire, which posts at once.
  mainExecutor().post([id] { post(id); });
  return 0;
}

}  // namespace nb
