/*
 * Stands in for the desktop-specific GlobalShortcuts backend of the portal frontend in tests. The
 * constructor writes a .portal file naming this backend into a folder, starts a BusThread that
 * owns kBackendName and registers the portal object, and then launches the frontend, pointed at
 * that folder and desktop name. D-Bus method calls arrive in the static call handler, which
 * records them in calls_ and session_ under mutex_. Tests read those through calls() and session()
 * and fire shortcuts with activate; waitUntilReady reports whether the frontend has taken its bus
 * name.
 */
#include "support/StandInShortcutsBackend.hpp"

#include <gio/gio.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace nb::test {

namespace {

// Must match the DBusName the constructor writes into the .portal file.
constexpr const char* kBackendName = "org.freedesktop.impl.portal.desktop.nbtest";
constexpr const char* kDesktopPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsImpl = "org.freedesktop.impl.portal.GlobalShortcuts";

// GlobalShortcuts comes first and Session second: setUp and call take interfaces[0] and
// interfaces[1] in that order.
constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.impl.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{sv}" name="results" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{sv}" name="options"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="org.freedesktop.impl.portal.Session">
    <method name="Close"/>
    <signal name="Closed"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

}  // namespace

StandInShortcutsBackend::StandInShortcutsBackend() {
  {
    // The inner block closes the stream, so the file is complete before the frontend reads it.
    // UseIn=nbtest matches the XDG_CURRENT_DESKTOP set below.
    std::ofstream portal(portals_.path() / "nbtest.portal");
    portal << "[portal]\nDBusName=" << kBackendName << "\nInterfaces=" << kShortcutsImpl
           << ";\nUseIn=nbtest\n";
  }
  info_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  backend_ =
      std::make_unique<BusThread>([this](GDBusConnection* bus) { setUp(bus); }, kBackendName);
  // The frontend picks its backends when it starts: the backend is on the bus by now.
  ChildProcess::Options options;
  options.arguments = {"--replace"};
  // The frontend looks for backends only in the folder holding the file written above.
  options.setVariables["XDG_DESKTOP_PORTAL_DIR"] = portals_.path().string();
  options.setVariables["XDG_CURRENT_DESKTOP"] = "nbtest";
  frontend_ = std::make_unique<ChildProcess>(frontendProgram, options);
}

StandInShortcutsBackend::~StandInShortcutsBackend() {
  if (frontend_) frontend_->terminate();
  backend_.reset();
  // info_ goes last, after the connection whose registered objects point into it.
  g_dbus_node_info_unref(info_);
}

bool StandInShortcutsBackend::waitUntilReady(int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    // Asks the bus daemon whether the frontend's public name has an owner yet, waiting up to 2000
    // ms per call.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.portal.Desktop"),
        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    gboolean owned = FALSE;
    // A call that fails or times out leaves owned false and is tried again.
    if (reply) {
      g_variant_get(reply, "(b)", &owned);
      g_variant_unref(reply);
    }
    if (owned) return true;
    // A frontend that has exited ends the wait early with false; frontendLog then shows its
    // stderr.
    if (!frontend_->running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::vector<std::string> StandInShortcutsBackend::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::string StandInShortcutsBackend::session() const {
  std::lock_guard lock(mutex_);
  return session_;
}

std::string StandInShortcutsBackend::frontendLog() const {
  return frontend_ ? frontend_->standardError() : std::string();
}

void StandInShortcutsBackend::activate(const std::string& shortcut) {
  const std::string session = this->session();
  // No destination, so the signal goes to any listener. It carries the session path, the shortcut
  // id, the wall-clock time in microseconds and empty options.
  g_dbus_connection_emit_signal(
      bus_, nullptr, kDesktopPath, kShortcutsImpl, "Activated",
      g_variant_new("(ost@a{sv})", session.c_str(), shortcut.c_str(), guint64(g_get_real_time()),
                    g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0)),
      nullptr);
  // The signal has left this process by the time activate returns.
  g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
}

void StandInShortcutsBackend::setUp(GDBusConnection* bus) {
  bus_ = bus;
  // The vtable is static because GDBus keeps the pointer for as long as the object stays
  // registered.
  static const GDBusInterfaceVTable vtable{
      &StandInShortcutsBackend::call, &StandInShortcutsBackend::property, nullptr, {}};
  // Exports the GlobalShortcuts interface at the desktop path, with this object as the handlers'
  // user data.
  g_dbus_connection_register_object(bus_, kDesktopPath, info_->interfaces[0], &vtable, this,
                                    nullptr, nullptr);
}

void StandInShortcutsBackend::call(GDBusConnection*, const char*, const char*,
                                   const char* interface, const char* method, GVariant* parameters,
                                   GDBusMethodInvocation* invocation, void* data) {
  auto* self = static_cast<StandInShortcutsBackend*>(data);
  const std::string name = method;
  // Session methods (only Close is declared) succeed with an empty reply and are not recorded.
  if (std::string(interface) == "org.freedesktop.impl.portal.Session") {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  GVariantBuilder results;
  g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
  // ListShortcuts falls through both branches and gets response 0 with empty results.
  if (name == "CreateSession") {
    const char* session = nullptr;
    const char* appId = nullptr;
    // The "&" formats borrow strings from parameters, valid only during this call; session_ takes
    // a copy under the lock.
    g_variant_get(parameters, "(&o&o&s@a{sv})", nullptr, &session, &appId, nullptr);
    // The session object answers the frontend's Close.
    static const GDBusInterfaceVTable sessionTable{
        &StandInShortcutsBackend::call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(self->bus_, session, self->info_->interfaces[1],
                                      &sessionTable, self, nullptr, nullptr);
    {
      std::lock_guard lock(self->mutex_);
      self->session_ = session;
      self->calls_.push_back(std::string("CreateSession ") + appId);
    }
  } else if (name == "BindShortcuts") {
    GVariant* shortcuts = nullptr;
    g_variant_get(parameters, "(&o&o@a(sa{sv})&s@a{sv})", nullptr, nullptr, &shortcuts, nullptr,
                  nullptr);
    // Every shortcut asked for is bound, with its preferred trigger.
    GVariantBuilder bound;
    g_variant_builder_init(&bound, G_VARIANT_TYPE("a(sa{sv})"));
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const char* id = nullptr;
    GVariant* properties = nullptr;
    std::string seen;
    // Each "@a{sv}" entry is a new reference, released at the end of the pass. Ids "open" with
    // trigger "CTRL+O" and "quit" with none record "open:CTRL+O,quit:".
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
      const char* trigger = "";
      // When there is no preferred_trigger, trigger stays "" and the shortcut is bound with an
      // empty description.
      g_variant_lookup(properties, "preferred_trigger", "&s", &trigger);
      seen += std::string(seen.empty() ? "" : ",") + id + ":" + trigger;
      GVariantBuilder chosen;
      g_variant_builder_init(&chosen, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&chosen, "{sv}", "trigger_description", g_variant_new_string(trigger));
      g_variant_builder_add(&bound, "(s@a{sv})", id, g_variant_builder_end(&chosen));
      g_variant_unref(properties);
    }
    g_variant_unref(shortcuts);
    g_variant_builder_add(&results, "{sv}", "shortcuts", g_variant_builder_end(&bound));
    std::lock_guard lock(self->mutex_);
    self->calls_.push_back("BindShortcuts " + seen);
  }
  // Response 0 is success in the portal request protocol; results carry the bound shortcuts only
  // for BindShortcuts.
  g_dbus_method_invocation_return_value(
      invocation, g_variant_new("(u@a{sv})", 0u, g_variant_builder_end(&results)));
}

GVariant* StandInShortcutsBackend::property(GDBusConnection*, const char*, const char*, const char*,
                                            const char*, GError**, void*) {
  // Every property read answers 1; "version" is the only property either interface declares.
  return g_variant_new_uint32(1);
}

}  // namespace nb::test
