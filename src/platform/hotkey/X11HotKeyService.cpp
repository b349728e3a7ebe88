#include "platform/hotkey/X11HotKeyService.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <map>
#include <vector>

#include "platform/hotkey/KeyCombination.hpp"
#include "platform/ui/XDisplayConnection.hpp"

namespace nb {

namespace {

// Errors of one display caught while a grab is being made. Xlib's error handler is one per
// process: errors of other connections go on to the handler that was installed before.
struct ErrorTrap {
  static inline Display* display = nullptr;
  static inline int firstError = 0;
  static inline XErrorHandler previous = nullptr;

  static int handle(Display* d, XErrorEvent* event) {
    if (d == display) {
      if (firstError == 0) firstError = event->error_code;
      return 0;
    }
    return previous ? previous(d, event) : 0;
  }
};

// Runs `grab` with the trap installed, waits for the server's answers and gives the first
// error code of this display (0 when none).
template <class F>
int trapErrors(Display* display, F&& grab) {
  XSync(display, False);
  ErrorTrap::display = display;
  ErrorTrap::firstError = 0;
  ErrorTrap::previous = XSetErrorHandler(&ErrorTrap::handle);
  grab();
  XSync(display, False);
  XSetErrorHandler(ErrorTrap::previous);
  ErrorTrap::display = nullptr;
  return ErrorTrap::firstError;
}

unsigned maskOfKeysym(Display* display, KeySym keysym) {
  const KeyCode code = XKeysymToKeycode(display, keysym);
  if (code == 0) return 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  if (!map) return 0;
  unsigned mask = 0;
  for (int mod = 0; mod < 8; ++mod) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      if (map->modifiermap[mod * map->max_keypermod + i] == code) mask |= 1u << mod;
    }
  }
  XFreeModifiermap(map);
  return mask;
}

}  // namespace

struct X11HotKeyService::Impl {
  struct Grab {
    KeyCode keyCode;
    unsigned modifiers;
    HotKeyID id;
    bool down = false;  // pressed and not yet released: auto-repeat gives no further press
  };

  std::string displayName;
  std::unique_ptr<XDisplayConnection> connection;
  Display* display = nullptr;
  Handler handler;
  std::map<HotKeyRef, Grab> grabs;
  HotKeyRef nextRef = 1;
  unsigned lockMasks[3] = {0, 0, 0};  // Caps Lock, Num Lock, Scroll Lock

  ~Impl() {
    if (display) {
      for (auto& [ref, grab] : grabs) ungrab(grab);
      XFlush(display);
    }
  }

  // Every combination of the lock masks, the empty one included.
  std::vector<unsigned> lockVariants() const {
    std::vector<unsigned> variants{0};
    for (unsigned lock : lockMasks) {
      if (lock == 0) continue;
      const std::size_t n = variants.size();
      for (std::size_t i = 0; i < n; ++i) {
        if ((variants[i] & lock) == 0) variants.push_back(variants[i] | lock);
      }
    }
    return variants;
  }

  unsigned allLocks() const { return lockMasks[0] | lockMasks[1] | lockMasks[2]; }

  void ungrab(const Grab& grab) {
    const Window root = DefaultRootWindow(display);
    for (unsigned variant : lockVariants()) {
      XUngrabKey(display, grab.keyCode, grab.modifiers | variant, root);
    }
  }

  void take(const XEvent& event) {
    if (event.type != KeyPress && event.type != KeyRelease) return;
    const unsigned state =
        event.xkey.state & ~allLocks() & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
    for (auto& [ref, grab] : grabs) {
      if (grab.keyCode != event.xkey.keycode) continue;
      if (event.type == KeyRelease) {
        // The modifiers may have been let go first: the key's release ends the press.
        grab.down = false;
        continue;
      }
      if (grab.modifiers != state) continue;
      if (!grab.down) {
        grab.down = true;
        if (handler) handler(grab.id);
      }
      break;
    }
  }
};

X11HotKeyService::X11HotKeyService(std::string displayName) : impl_(std::make_unique<Impl>()) {
  impl_->displayName = std::move(displayName);
}

X11HotKeyService::~X11HotKeyService() = default;

int X11HotKeyService::installHandler(Handler handler) {
  if (!impl_->display) {
    Impl* impl = impl_.get();
    impl->connection =
        XDisplayConnection::open(impl->displayName, [impl](XEvent& event) { impl->take(event); });
    if (!impl->connection) return unavailable;
    Display* d = impl->connection->display();
    impl->display = d;
    // Held keys repeat as presses only, with no release in between; a press while the key is
    // down is then a repeat and not a new press.
    XkbSetDetectableAutoRepeat(d, True, nullptr);
    impl_->lockMasks[0] = LockMask;
    impl_->lockMasks[1] = maskOfKeysym(d, XK_Num_Lock);
    impl_->lockMasks[2] = maskOfKeysym(d, XK_Scroll_Lock);
    for (unsigned& lock : impl_->lockMasks) {
      // A lock key bound to a modifier the combination itself uses cannot be told apart.
      if (lock & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask)) lock = 0;
    }
  }
  impl_->handler = std::move(handler);
  return noErr;
}

HotKeyService::Registration X11HotKeyService::registerHotKey(std::uint32_t keyCode,
                                                             std::uint32_t modifiers, HotKeyID id) {
  Display* d = impl_->display;
  if (!d) return {unavailable, std::nullopt};
  const auto combination = KeyCombination::toX11(keyCode, modifiers);
  if (!combination) return {unsupportedCombination, std::nullopt};
  const KeyCode code = XKeysymToKeycode(d, combination->keysym);
  if (code == 0) return {unsupportedCombination, std::nullopt};

  Impl::Grab grab{code, combination->modifiers, id};
  const Window root = DefaultRootWindow(d);
  const int error = trapErrors(d, [&] {
    for (unsigned variant : impl_->lockVariants()) {
      XGrabKey(d, code, grab.modifiers | variant, root, False, GrabModeAsync, GrabModeAsync);
    }
  });
  if (error != 0) {
    // Take off the variants that were granted before the refusal.
    trapErrors(d, [&] { impl_->ungrab(grab); });
    return {error == BadAccess ? alreadyHeld : unavailable, std::nullopt};
  }
  const HotKeyRef ref = impl_->nextRef++;
  impl_->grabs.emplace(ref, grab);
  return {noErr, ref};
}

void X11HotKeyService::unregisterHotKey(HotKeyRef ref) {
  auto it = impl_->grabs.find(ref);
  if (it == impl_->grabs.end()) return;
  Impl::Grab grab = it->second;
  impl_->grabs.erase(it);
  // Another registration of the same keys keeps its grab.
  for (const auto& [other, g] : impl_->grabs) {
    if (g.keyCode == grab.keyCode && g.modifiers == grab.modifiers) return;
  }
  trapErrors(impl_->display, [&] { impl_->ungrab(grab); });
}

}  // namespace nb
