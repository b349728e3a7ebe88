// The hotkey through the desktop portal's global shortcuts, against a stand-in portal on the
// private session bus. The stand-in runs on its own thread: registering makes a blocking call
// to it.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Nimbaro/assistant/GlobalHotkey.hpp"
#include "Nimbaro/base/SettingsStore.hpp"
#include "gui/hotkey/HotkeyFixture.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/hotkey/PortalHotKeyService.hpp"
#include "platform/log/Logger.hpp"
#include "support/BusThread.hpp"
#include "support/GuiTest.hpp"
#include "support/StandInShortcutsBackend.hpp"

namespace nb::test {
namespace {

// Introspection data for the two interfaces answered here: interfaces[0] is GlobalShortcuts,
// registered at the desktop path, and interfaces[1] is Session, registered per session path in
// CreateSession.
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.portal.Session">
    <method name="Close"/>
  </interface>
</node>)xml";

// Answers CreateSession and BindShortcuts the way the portal does: a request path for the
// call's handle_token, then a Response signal on it.
class StandInPortal {
 public:
  struct Options {
    bool withShortcuts = true;  // false: owns the name but offers no GlobalShortcuts
    guint32 bindResponse = 0;   // 0 granted, 1 cancelled by the user
    bool bindsNothing = false;  // answers 0 but binds no shortcut
    bool slow = false;          // takes seconds to answer the version question
  };

  // The node info is parsed before BusThread starts, because setUp and call read info_ on the bus
  // thread.
  explicit StandInPortal(Options options)
      : options_(options), info_(g_dbus_node_info_new_for_xml(kIntrospection, nullptr)) {
    // BusThread hands its connection to setUp, which keeps it in bus_ and registers the portal
    // object on it.
    portal_ = std::make_unique<BusThread>([this](GDBusConnection* bus) { setUp(bus); },
                                          "org.freedesktop.portal.Desktop");
  }
  // The order matters: stopping the bus thread first means no callback can reach info_ or this
  // after info_ is freed.
  ~StandInPortal() {
    portal_.reset();
    g_dbus_node_info_unref(info_);
  }

  // trigger_ and session_ are written on the bus thread inside call, so reads from the test thread
  // take the same mutex.
  std::string trigger() const {
    std::lock_guard lock(mutex_);
    return trigger_;
  }
  std::string session() const {
    std::lock_guard lock(mutex_);
    return session_;
  }
  // binds_ and closes_ are atomics, so these reads need no lock.
  int binds() const { return binds_; }
  int closes() const { return closes_; }

  // Broadcasts Activated with the session path, the shortcut id, a timestamp of 0 and an empty
  // options dict (nullptr stands for an empty array in g_variant_new).
  void activate(const std::string& session, const char* shortcut) {
    g_dbus_connection_emit_signal(
        bus_, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.GlobalShortcuts",
        "Activated", g_variant_new("(osta{sv})", session.c_str(), shortcut, guint64(0), nullptr),
        nullptr);
    // Flushing before returning keeps several activate calls in the order they were made, which
    // the first test relies on.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

 private:
  // With withShortcuts false, nothing is registered: the name is owned but calls to it find no
  // interface.
  void setUp(GDBusConnection* bus) {
    bus_ = bus;
    if (options_.withShortcuts) {
      // The vtable is static because the registration keeps a pointer to it for as long as the
      // object is registered.
      static const GDBusInterfaceVTable vtable{
          &StandInPortal::call, &StandInPortal::property, nullptr, {}};
      g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop",
                                        info_->interfaces[0], &vtable, this, nullptr, nullptr);
    }
  }

  // Turns a unique bus name into the part of the request and session paths: its first character is
  // dropped and dots become underscores, so ":1.42" gives "1_42".
  static std::string senderPart(const gchar* sender) {
    std::string s = sender + 1;
    for (char& c : s) {
      if (c == '.') c = '_';
    }
    return s;
  }

  // The Response goes to the calling client only, on the request path it was given.
  void respond(const gchar* sender, const std::string& path, guint32 code, GVariant* results) {
    g_dbus_connection_emit_signal(bus_, sender, path.c_str(), "org.freedesktop.portal.Request",
                                  "Response", g_variant_new("(u@a{sv})", code, results), nullptr);
  }

  // One handler for both interfaces: Session only has Close, and the GlobalShortcuts branch tells
  // CreateSession from BindShortcuts by the method name.
  static void call(GDBusConnection*, const gchar* sender, const gchar*, const gchar* interface,
                   const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                   gpointer data) {
    auto* self = static_cast<StandInPortal*>(data);
    const std::string base = "/org/freedesktop/portal/desktop/";
    if (std::string(interface) == "org.freedesktop.portal.Session") {
      ++self->closes_;
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    // Builds the request path from handle_token and the session path from session_handle_token,
    // then registers a Session object at that path so Close can be counted.
    if (std::string(method) == "CreateSession") {
      GVariant* options = g_variant_get_child_value(parameters, 0);
      const gchar* token = nullptr;
      const gchar* sessionToken = nullptr;
      g_variant_lookup(options, "handle_token", "&s", &token);
      g_variant_lookup(options, "session_handle_token", "&s", &sessionToken);
      const std::string request = base + "request/" + senderPart(sender) + "/" + token;
      const std::string session = base + "session/" + senderPart(sender) + "/" + sessionToken;
      g_variant_unref(options);
      static const GDBusInterfaceVTable sessionTable{&StandInPortal::call, nullptr, nullptr, {}};
      g_dbus_connection_register_object(self->bus_, session.c_str(), self->info_->interfaces[1],
                                        &sessionTable, self, nullptr, nullptr);
      {
        std::lock_guard lock(self->mutex_);
        self->session_ = session;
      }
      // The reply with the request path goes out before the Response signal on that path, as the
      // portal does.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
      GVariantBuilder results;
      g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&results, "{sv}", "session_handle",
                            g_variant_new_string(session.c_str()));
      self->respond(sender, request, 0, g_variant_builder_end(&results));
      return;
    }
    // BindShortcuts
    const gchar* session = nullptr;
    GVariant* shortcuts = nullptr;
    const gchar* parent = nullptr;
    GVariant* options = nullptr;
    // The "&" formats borrow strings from parameters, while the "@" formats return new references
    // that are unreffed below.
    g_variant_get(parameters, "(&o@a(sa{sv})&s@a{sv})", &session, &shortcuts, &parent, &options);
    const gchar* token = nullptr;
    g_variant_lookup(options, "handle_token", "&s", &token);
    const std::string request = base + "request/" + senderPart(sender) + "/" + token;
    // Only the first shortcut in the list is read and recorded.
    GVariant* first = g_variant_get_child_value(shortcuts, 0);
    const gchar* id = nullptr;
    GVariant* properties = nullptr;
    g_variant_get(first, "(&s@a{sv})", &id, &properties);
    const gchar* trigger = nullptr;
    g_variant_lookup(properties, "preferred_trigger", "&s", &trigger);
    {
      std::lock_guard lock(self->mutex_);
      // Recorded as "id:trigger", for example "ask-nb:CTRL+SHIFT+space"; a missing
      // preferred_trigger leaves the part after the colon empty.
      self->trigger_ = std::string(id) + ":" + (trigger ? trigger : "");
    }
    // id points into `first`, which is unreffed two lines down, so it is copied first and then
    // pointed at the copy.
    const std::string boundId = id;
    g_variant_unref(properties);
    g_variant_unref(first);
    g_variant_unref(shortcuts);
    g_variant_unref(options);
    id = boundId.c_str();
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", request.c_str()));
    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    // bindsNothing still answers with code 0, but the results carry no "shortcuts" key at all.
    if (!self->options_.bindsNothing) {
      // The portal lists what it bound, with the trigger it chose.
      GVariantBuilder bound;
      g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa{sv})"));
      GVariantBuilder chosen;
      g_variant_builder_init(&chosen, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&chosen, "{sv}", "trigger_description",
                            g_variant_new_string("Ctrl+Shift+Space"));
      // The bound entry reuses the requested id and reports a trigger_description chosen here, not
      // the one that was asked for.
      g_variant_builder_add(&bound, "(sa{sv})", id, &chosen);
      g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&bound));
    }
    self->respond(sender, request, self->options_.bindResponse, g_variant_builder_end(&results));
    // Counted only after the Response is sent, so a test that sees binds() == 1 knows the answer
    // has gone out.
    ++self->binds_;
  }

  // Answers every property read with 1, which is taken as the version. With slow set, it first
  // blocks the bus thread for 3 s.
  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar*, GError**, gpointer data) {
    // A busy desktop: the answer takes seconds.
    if (static_cast<StandInPortal*>(data)->options_.slow)
      std::this_thread::sleep_for(std::chrono::seconds(3));
    return g_variant_new_uint32(1);
  }

  Options options_;
  // Guards trigger_ and session_, which the bus thread writes and the test thread reads.
  mutable std::mutex mutex_;
  GDBusNodeInfo* info_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::unique_ptr<BusThread> portal_;
  std::string trigger_, session_;
  std::atomic<int> binds_{0}, closes_{0};
};

class PortalHotkeyTest : public HotkeyFixture<PortalHotKeyService> {
 protected:
  // The counter gives each test its own settings suite, for example "nb.test.portalhotkey.1" and
  // then ".2".
  PortalHotkeyTest() : HotkeyFixture("nb.test.portalhotkey." + std::to_string(++counter)) {}

  static inline int counter = 0;
};

TEST_F(PortalHotkeyTest, BindsTheCombinationAndActivationsBecomeNotifications) {
  // Default options: the binding is granted and the chosen shortcut is listed.
  StandInPortal portal({});
  // register_ returns true while the portal's answer is still pending, so the "registered" line is
  // checked again after binding.
  ASSERT_TRUE(hotkey.register_());
  // Registered once the portal has bound the shortcut, not when it was asked to.
  EXPECT_EQ(log.count("global hotkey registered (key=49, mod=768)"), 0u);
  ASSERT_TRUE(runMainLoopUntil([&] { return service->isBound(1); }));
  EXPECT_EQ(log.count("global hotkey registered (key=49, mod=768)"), 1u);
  EXPECT_EQ(portal.trigger(), "ask-nb:CTRL+SHIFT+space");

  // Another session's or another shortcut's activation is not ours.
  portal.activate("/org/freedesktop/portal/desktop/session/x/other", "ask-nb");
  // These two activations carry another session's path or another shortcut's id. Because activate
  // flushes in order, they reach the client before the matching one, so fired holds only matching
  // presses.
  portal.activate(portal.session(), "something-else");
  portal.activate(portal.session(), "ask-nb");
  ASSERT_TRUE(runMainLoopUntil([&] { return !fired.empty(); }));
  portal.activate(portal.session(), "ask-nb");
  ASSERT_TRUE(runMainLoopUntil([&] { return fired.size() >= 2; }));
  // Draining lets any late or extra notification land before fired is compared.
  drainMainLoop();
  EXPECT_EQ(fired, (std::vector<std::uint32_t>{1, 1}));

  // Taking it off closes the portal session.
  hotkey.unregister();
  EXPECT_TRUE(runMainLoopUntil([&] { return portal.closes() == 1; }));
}

TEST_F(PortalHotkeyTest, ARefusedBindingIsAFailedRegistration) {
  // withShortcuts true, bindResponse 1: the bind request comes back as cancelled by the user.
  StandInPortal portal({true, 1});
  ASSERT_TRUE(hotkey.register_());
  ASSERT_TRUE(runMainLoopUntil([&] { return !hotkey.isRegistered(); }));
  EXPECT_EQ(log.count("RegisterEventHotKey failed: 1"), 1u);
  EXPECT_EQ(log.count("global hotkey registered (key=49, mod=768)"), 0u) << "never granted";
}

TEST_F(PortalHotkeyTest, AnAnswerThatBindsNothingIsARefusal) {
  StandInPortal::Options options;
  options.bindsNothing = true;
  StandInPortal portal(options);
  ASSERT_TRUE(hotkey.register_());
  // Waiting on binds() too makes sure the state checked is the one after the answer, not the one
  // before the request.
  ASSERT_TRUE(runMainLoopUntil([&] { return portal.binds() == 1 && !hotkey.isRegistered(); }));
  EXPECT_EQ(log.count("RegisterEventHotKey failed: -9877"), 1u);
  EXPECT_EQ(log.count("global hotkey registered (key=49, mod=768)"), 0u);
}

TEST_F(PortalHotkeyTest, WithoutThePortalOrItsInterfaceRegistrationFails) {
  // The first round has no portal on the bus; the second has the name owned but no GlobalShortcuts
  // interface. The optional drops the portal at the end of each round.
  for (bool standIn : {false, true}) {
    std::optional<StandInPortal> portal;
    if (standIn) portal.emplace(StandInPortal::Options{false, 0});
    // Clearing the log per round makes the count of 1 below belong to this round only.
    log.clear();
    // Asked for at once; the answer that there is no portal comes later.
    hotkey.register_();
    EXPECT_TRUE(runMainLoopUntil([&] { return !hotkey.isRegistered(); })) << standIn;
    EXPECT_EQ(log.count("RegisterEventHotKey failed: -9880"), 1u) << standIn;
  }
}

TEST_F(PortalHotkeyTest, RegisteringDoesNotWaitForThePortal) {
  StandInPortal::Options options;
  options.slow = true;
  StandInPortal portal(options);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(hotkey.register_());
  // With slow set, the version read blocks for 3 s, so this bound shows that register_ does not
  // wait on it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1))
      << "the launch must not wait for the portal's answer";
  EXPECT_TRUE(hotkey.isRegistered()) << "pending until the portal answers";
}

// On a Wayland desktop the hotkey goes through the desktop portal: here the real frontend,
// with a global-shortcuts backend standing in for the desktop's (Debian's GNOME and wlroots
// backends have none). The whole road: CreateSession, BindShortcuts, Activated.
TEST_F(PortalHotkeyTest, APressComesThroughTheRealPortalOnWayland) {
  // HotKeyService::system() must pick the portal service in a Wayland session for this test to
  // exercise it.
  EXPECT_NE(dynamic_cast<PortalHotKeyService*>(HotKeyService::system().get()), nullptr)
      << "a Wayland session asks the portal";
  StandInShortcutsBackend portal;
  ASSERT_TRUE(portal.waitUntilReady(30)) << portal.frontendLog();
  ASSERT_TRUE(hotkey.register_());
  ASSERT_TRUE(runMainLoopUntil([&] { return service->isBound(1); })) << portal.frontendLog();
  EXPECT_EQ(log.count("global hotkey registered (key=49, mod=768)"), 1u);
  EXPECT_FALSE(hotkey.unavailable.get());
  const auto calls = portal.calls();
  ASSERT_EQ(calls.size(), 2u) << testing::PrintToString(calls);
  // rfind with position 0 checks that the first call's text starts with "CreateSession".
  EXPECT_EQ(calls[0].rfind("CreateSession", 0), 0u) << calls[0];
  EXPECT_EQ(calls[1], "BindShortcuts ask-nb:CTRL+SHIFT+space");

  portal.activate("ask-nb");
  ASSERT_TRUE(runMainLoopUntil([&] { return !fired.empty(); })) << portal.frontendLog();
  drainMainLoop();
  EXPECT_EQ(fired, (std::vector<std::uint32_t>{1}));
}

// A desktop whose portal has no global shortcuts: the hotkey says it is not to be had.
TEST_F(PortalHotkeyTest, WithoutGlobalShortcutsTheHotkeyIsUnavailable) {
  hotkey.register_();
  // No StandInPortal is made here, so the portal on the bus offers no global shortcuts and the
  // hotkey flags itself unavailable.
  ASSERT_TRUE(runMainLoopUntil([&] { return hotkey.unavailable.get(); }));
  EXPECT_FALSE(hotkey.isRegistered());
  hotkey.unregister();
  // Unregistering clears the unavailable flag, since the hotkey is no longer wanted.
  EXPECT_FALSE(hotkey.unavailable.get()) << "off: nothing to say";
}

}  // namespace
}  // namespace nb::test
