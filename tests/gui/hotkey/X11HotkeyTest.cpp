// The hotkey on a real X server: a key grab that sees presses made with XTest, lock keys,
// another client's grab and taking the grab off.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <string>
#include <vector>

#include "Nimbaro/assistant/GlobalHotkey.hpp"
#include "Nimbaro/base/SettingsStore.hpp"
#include "gui/hotkey/HotkeyFixture.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/hotkey/X11HotKeyService.hpp"
#include "platform/log/Logger.hpp"
#include "support/GuiTest.hpp"
#include "support/XScreen.hpp"

// Last: Xlib defines macros (Bool, Status) that clash with names above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace nb::test {
namespace {

void press(const std::string& keys) {
  xdotool("key --clearmodifiers " + keys);
}

class X11HotkeyTest : public HotkeyFixture<X11HotKeyService> {
 protected:
  X11HotkeyTest() : HotkeyFixture("nb.test.x11hotkey." + std::to_string(++counter)) {}

  // Ctrl+F1 with id 2 on the same connection: when its press arrives, every press made
  // before it has been read.
  static constexpr std::uint32_t kSentinel = 2;

  void registerSentinel() {
    ASSERT_TRUE(hotkey.hasEventHandler());
    const auto r = service->registerHotKey(122, 256, HotKeyID{fourCharCode("NBAS"), kSentinel});
    ASSERT_TRUE(r.ref);
  }
  // Presses the sentinel and waits for it; gives the ids that came before it.
  std::vector<std::uint32_t> firedBeforeSentinel() {
    press("ctrl+F1");
    EXPECT_TRUE(
        runMainLoopUntil([&] { return std::count(fired.begin(), fired.end(), kSentinel) > 0; }));
    std::vector<std::uint32_t> before;
    for (std::uint32_t id : fired) {
      if (id == kSentinel) break;
      before.push_back(id);
    }
    fired.clear();
    return before;
  }

  static inline int counter = 0;
};

TEST_F(X11HotkeyTest, EachPressOfTheCombinationPostsOneNotification) {
  ASSERT_TRUE(hotkey.register_());
  EXPECT_EQ(log.count("global hotkey registered (key=49, mod=768)"), 1u);
  registerSentinel();

  press("ctrl+shift+space");
  EXPECT_EQ(firedBeforeSentinel(), std::vector<std::uint32_t>{1});
  press("ctrl+shift+space ctrl+shift+space");
  EXPECT_EQ(firedBeforeSentinel(), (std::vector<std::uint32_t>{1, 1}));
  // Other combinations of the same key are not ours.
  press("ctrl+space shift+space space");
  EXPECT_TRUE(firedBeforeSentinel().empty());
}

TEST_F(X11HotkeyTest, TheCombinationWorksWhateverLockIsOn) {
  ASSERT_TRUE(hotkey.register_());
  registerSentinel();
  for (const char* lock : {"Caps_Lock", "Num_Lock"}) {
    press(lock);  // on
    press("ctrl+shift+space");
    EXPECT_EQ(firedBeforeSentinel(), std::vector<std::uint32_t>{1}) << lock;
    press(lock);  // off again
  }
}

TEST_F(X11HotkeyTest, AGrabHeldByAnotherClientFailsTheRegistration) {
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const KeyCode space = XKeysymToKeycode(other, XK_space);
  XGrabKey(other, space, ControlMask | ShiftMask, DefaultRootWindow(other), False, GrabModeAsync,
           GrabModeAsync);
  XSync(other, False);

  EXPECT_FALSE(hotkey.register_());
  EXPECT_FALSE(hotkey.isRegistered());
  EXPECT_EQ(log.count("RegisterEventHotKey failed: -9878"), 1u);

  // Once the other client lets go, registering again succeeds.
  XCloseDisplay(other);
  EXPECT_TRUE(hotkey.register_());
}

TEST_F(X11HotkeyTest, AfterUnregisterOrWithTheSettingOffPressesDoNothing) {
  ASSERT_TRUE(hotkey.register_());
  registerSentinel();
  hotkey.unregister();
  press("ctrl+shift+space");
  EXPECT_TRUE(firedBeforeSentinel().empty());

  ASSERT_TRUE(hotkey.register_());
  settings.globalHotkeyEnabled = false;
  EXPECT_FALSE(hotkey.register_());
  press("ctrl+shift+space");
  EXPECT_TRUE(firedBeforeSentinel().empty());
}

TEST(X11HotkeyNoDisplay, InstallingTheHandlerFails) {
  LogCapture log;
  auto suite = DefaultsSuite::open("nb.test.x11hotkey.nodisplay");
  SettingsStore settings{suite};
  GlobalHotkey hotkey(std::make_shared<X11HotKeyService>(":4711"), settings);
  EXPECT_FALSE(hotkey.register_());
  EXPECT_EQ(log.count("InstallEventHandler failed: -9880"), 1u);
}

}  // namespace
}  // namespace nb::test
