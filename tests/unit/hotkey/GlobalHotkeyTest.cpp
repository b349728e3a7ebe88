// The hotkey's registration rules, its notification and the key table, on a recording
// hot-key service.
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "Nimbaro/assistant/GlobalHotkey.hpp"
#include "Nimbaro/base/SettingsStore.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/hotkey/KeyCombination.hpp"
#include "platform/log/Logger.hpp"

namespace nb::test {
namespace {

// Records every call; registrations succeed unless a status is set.
class RecordingService final : public HotKeyService {
 public:
  // installHandler returns this status; any value other than noErr also leaves handler unset.
  int installStatus = noErr;
  // Only the status is used; a successful call returns a fresh counter value as its reference.
  Registration nextRegistration{noErr, std::nullopt};
  // When false, registerHotKey returns noErr but no reference, which the hotkey must treat as a
  // failure.
  bool giveRef = true;
  int installs = 0;
  // References currently registered. unregisterHotKey erases them, so an empty vector means
  // nothing is held.
  std::vector<HotKeyRef> held;
  // Key codes and modifier masks of every registerHotKey call in order, failed calls included.
  std::vector<std::uint32_t> keyCodes, modifierMasks;
  // Kept so a test can simulate a key press by calling it.
  Handler handler;
  // Kept so a test can report a later refusal for a given reference.
  FailureHandler failure;

  int installHandler(Handler h) override {
    ++installs;
    if (installStatus == noErr) handler = std::move(h);
    return installStatus;
  }
  Registration registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                              HotKeyID id) override {
    EXPECT_EQ(id, GlobalHotkey::hotKeyId);
    keyCodes.push_back(keyCode);
    modifierMasks.push_back(modifiers);
    if (nextRegistration.status != noErr || !giveRef) return {nextRegistration.status, {}};
    // References start at 1 and increase, so each registration gets a distinct one.
    held.push_back(++lastRef);
    return {noErr, lastRef};
  }
  void unregisterHotKey(HotKeyRef ref) override { std::erase(held, ref); }
  void setFailureHandler(FailureHandler f) override { failure = std::move(f); }

  HotKeyRef lastRef = 0;
};

// Each fixture opens a defaults suite with a fresh counter suffix, so stored settings never carry
// over between tests. Member order matters: the ScopedMainExecutor and the settings are built
// before the hotkey that uses them.
class GlobalHotkeyTest : public ::testing::Test {
 protected:
  ManualExecutor executor;
  ScopedMainExecutor installed{executor};
  std::shared_ptr<DefaultsSuite> suite =
      DefaultsSuite::open("nb.test.hotkey." + std::to_string(++counter));
  SettingsStore settings{suite};
  std::shared_ptr<RecordingService> service = std::make_shared<RecordingService>();
  GlobalHotkey hotkey{service, settings};
  LogCapture log;

  // Observes the hotkey's notification; each delivery adds its object.
  std::vector<std::any> fired;
  // Registered as a member initializer and removed in the destructor, so no delivery reaches a
  // destroyed fixture.
  NotificationCenter::ObserverToken token = NotificationCenter::defaultCenter().addObserver(
      GlobalHotkey::didFireNotification(),
      [this](const Notification& n) { fired.push_back(n.object); });

  ~GlobalHotkeyTest() override { NotificationCenter::defaultCenter().removeObserver(token); }

  static inline int counter = 0;
};

// fourCharCode puts the first character in the highest byte. The five-byte copy includes the
// terminating NUL.
TEST(HotKeySignature, PacksFourCharactersBigEndian) {
  struct Case {
    const char* code;
    std::uint32_t packed;
  };
  for (const Case& c : {Case{"NBAS", 0x4E424153u}, Case{"keyb", 0x6B657962u},
                        Case{"hkid", 0x686B6964u}, Case{"----", 0x2D2D2D2Du}}) {
    char code[5];
    std::copy(c.code, c.code + 5, code);
    EXPECT_EQ(fourCharCode(code), c.packed) << c.code;
  }
  EXPECT_EQ(GlobalHotkey::hotKeyId.signature, 0x4E424153u);
  EXPECT_EQ(GlobalHotkey::hotKeyId.id, 1u);
}

// The name is the bundle identifier with its last dot-separated part removed, followed by
// ".globalHotkey.didFire". The address check shows the same string object comes back on every
// call.
TEST(HotKeyNotificationName, IsTheOrganisationPrefixOfTheBundleIdentifier) {
  const std::string identifier = Bundle::main().bundleIdentifier();
  const std::string prefix = identifier.substr(0, identifier.rfind('.'));
  EXPECT_EQ(GlobalHotkey::didFireNotification(), prefix + ".globalHotkey.didFire");
  EXPECT_EQ(&GlobalHotkey::didFireNotification(), &GlobalHotkey::didFireNotification());
}

// toX11 and toTrigger map a key code and modifier mask to an X11 keysym and mask and to a trigger
// text. Both return none when the key code is not in the table or any modifier bit has no
// counterpart, such as 1024.
TEST(KeyCombinationTable, TranslatesTheDesignValues) {
  using K = KeyCombination;
  struct Case {
    std::uint32_t keyCode, modifiers;
    std::optional<K::X11> x11;
    std::optional<std::string> trigger;
  };
  const Case cases[] = {
      {49, 768, K::X11{0x20, K::x11Control | K::x11Shift}, "CTRL+SHIFT+space"},
      {49, 256, K::X11{0x20, K::x11Control}, "CTRL+space"},
      {0, 2048, K::X11{'a', K::x11Mod1}, "ALT+a"},
      {36, 4096 | 512, K::X11{0xff0d, K::x11Shift | K::x11Mod4}, "SHIFT+LOGO+Return"},
      {122, 0, K::X11{0xffbe, 0}, "F1"},
      {10, 768, std::nullopt, std::nullopt},   // not in the table
      {49, 1024, std::nullopt, std::nullopt},  // a modifier bit without counterpart
      {9999, 256, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(K::toX11(c.keyCode, c.modifiers), c.x11) << c.keyCode << "/" << c.modifiers;
    EXPECT_EQ(K::toTrigger(c.keyCode, c.modifiers), c.trigger) << c.keyCode << "/" << c.modifiers;
  }
}

// With nothing stored, registration uses key 49 with mask 768 (CTRL+SHIFT+space in the table) and
// logs one line, all under the askNB category.
TEST_F(GlobalHotkeyTest, DefaultsRegisterCtrlShiftSpaceAndLogIt) {
  EXPECT_TRUE(hotkey.register_());
  EXPECT_TRUE(hotkey.isRegistered());
  EXPECT_EQ(service->keyCodes, std::vector<std::uint32_t>{49});
  EXPECT_EQ(service->modifierMasks, std::vector<std::uint32_t>{768});
  EXPECT_EQ(log.count("global hotkey registered (key=49, mod=768)"), 1u);
  for (const LogRecord& r : log.records()) EXPECT_EQ(r.category, "askNB");
}

// register_ on a hotkey that is already registered neither registers again nor installs a second
// handler.
TEST_F(GlobalHotkeyTest, RegisteringTwiceLeavesOneRegistrationAndOneHandler) {
  ASSERT_TRUE(hotkey.register_());
  ASSERT_TRUE(hotkey.register_());
  EXPECT_EQ(service->held.size(), 1u);
  EXPECT_EQ(service->installs, 1);
}

// register_ reads the setting on every call; once the setting is off, the next call drops the held
// registration and returns false without calling registerHotKey.
TEST_F(GlobalHotkeyTest, SettingOffRemovesTheRegistrationAndReturnsFalse) {
  ASSERT_TRUE(hotkey.register_());
  settings.globalHotkeyEnabled = false;
  EXPECT_FALSE(hotkey.register_());
  EXPECT_TRUE(service->held.empty());
  EXPECT_FALSE(hotkey.isRegistered());
  EXPECT_EQ(service->keyCodes.size(), 1u) << "nothing registered while off";
}

// unregister releases only the hot-key reference; the event handler stays installed, and a later
// register_ reuses it.
TEST_F(GlobalHotkeyTest, UnregisterKeepsTheHandler) {
  hotkey.unregister();  // nothing held: harmless
  ASSERT_TRUE(hotkey.register_());
  hotkey.unregister();
  EXPECT_TRUE(service->held.empty());
  EXPECT_TRUE(hotkey.hasEventHandler());
  ASSERT_TRUE(hotkey.register_());
  EXPECT_EQ(service->installs, 1);
}

// Each failure returns false and logs exactly one Error line with the status. A failed handler
// install stops before any registerHotKey call, and a noErr result without a reference logs status
// 0.
TEST_F(GlobalHotkeyTest, FailuresLogTheirStatus) {
  struct Case {
    const char* name;
    int installStatus;
    int registerStatus;
    bool giveRef;
    const char* line;
  };
  for (const Case& c : {
           Case{"install", -9880, 0, true, "InstallEventHandler failed: -9880"},
           Case{"held by another client", 0, -9878, true, "RegisterEventHotKey failed: -9878"},
           Case{"no reference", 0, 0, false, "RegisterEventHotKey failed: 0"},
       }) {
    auto s = std::make_shared<RecordingService>();
    s->installStatus = c.installStatus;
    s->nextRegistration.status = c.registerStatus;
    s->giveRef = c.giveRef;
    GlobalHotkey h(s, settings);
    // Cleared after the hotkey is built, so only lines from register_ are counted.
    log.clear();
    EXPECT_FALSE(h.register_()) << c.name;
    EXPECT_FALSE(h.isRegistered()) << c.name;
    ASSERT_EQ(log.records().size(), 1u) << c.name;
    EXPECT_EQ(log.records()[0].message, c.line) << c.name;
    EXPECT_EQ(log.records()[0].level, LogLevel::Error) << c.name;
    EXPECT_EQ(s->keyCodes.empty(), c.installStatus != 0) << c.name;
  }
}

// A negative key code and a modifier value beyond the uint32 range fall back to 49 and 768.
TEST_F(GlobalHotkeyTest, StoredValuesOutOfRangeFallBackToTheDefaults) {
  settings.globalHotkeyKeyCode = -1;
  settings.globalHotkeyModifiers = std::int64_t(1) << 40;
  ASSERT_TRUE(hotkey.register_());
  EXPECT_EQ(service->keyCodes.back(), 49u);
  EXPECT_EQ(service->modifierMasks.back(), 768u);
}

TEST_F(GlobalHotkeyTest, APressPostsOneNotificationWithTheIdOnALaterTurn) {
  ASSERT_TRUE(hotkey.register_());
  // Whatever id comes with the event, it is posted as it is; signatures are not compared.
  service->handler(HotKeyID{fourCharCode("XXXX"), 1});
  EXPECT_TRUE(fired.empty()) << "posted on a later turn, not inside the handler";
  executor.runUntilIdle();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(std::any_cast<std::uint32_t>(fired[0]), 1u);

  // With no event id, handleHotKeyEvent returns 0 and posts nothing.
  EXPECT_EQ(GlobalHotkey::handleHotKeyEvent(std::nullopt), 0);
  executor.runUntilIdle();
  EXPECT_EQ(fired.size(), 1u) << "no event, no notification";
}

TEST_F(GlobalHotkeyTest, ALaterRefusalDropsTheRegistration) {
  ASSERT_TRUE(hotkey.register_());
  const auto ref = service->held.back();
  // The failure handler compares references, so a refusal for a reference the hotkey does not hold
  // leaves the registration in place.
  service->failure(ref + 100, 2);  // not ours: ignored
  EXPECT_TRUE(hotkey.isRegistered());
  service->failure(ref, 2);
  EXPECT_FALSE(hotkey.isRegistered());
  EXPECT_EQ(log.count("RegisterEventHotKey failed: 2"), 1u);
}

}  // namespace
}  // namespace nb::test
