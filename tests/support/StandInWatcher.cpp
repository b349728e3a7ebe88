/*
 * Plays the StatusNotifierWatcher on a session-bus connection of its own and, from that same
 * connection, acts as a tray that reads back and clicks the items that register with it. The
 * constructor exports the watcher object, asks for the watcher's bus name and subscribes to item
 * signals. The bus's answers arrive only while the default main context runs: that is when owned_
 * turns true and when registrations and signals are recorded. Each read or click of an item goes
 * through callAndWait, which spins that same context until the reply comes, so an item served by
 * this process can answer in between. registered_ keeps every registration, while listed_, which
 * RegisteredStatusNotifierItems returns, gets them only when listsItems_ is set and loses them on
 * dropItem.
 */
#include "support/StandInWatcher.hpp"

#include <gio/gio.h>

#include <stdexcept>
#include <utility>

namespace nb::test {

namespace {

// Only the first interface of this node is exported, so the watcher's methods, properties and
// signals must all stay in this one interface.
constexpr const char* kWatcherIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

// The object path every item is read and called at, and the only path whose item signals are
// recorded; menu calls go to the path named by the Menu property instead.
constexpr const char* kItemPath = "/StatusNotifierItem";

// Calls and runs the default main context until the answer is there, so that an item living
// in this very process can answer on the same thread.
GVariant* callAndWait(GDBusConnection* connection, const std::string& service, const char* path,
                      const char* interface, const char* method, GVariant* parameters,
                      const GVariantType* replyType) {
  // Lives on this stack frame; the callback may write into it only because the loop below does not
  // return before done is set, and the 5000 ms timeout bounds that wait.
  struct Wait {
    bool done = false;
    GVariant* reply = nullptr;
  } wait;
  g_dbus_connection_call(
      connection, service.c_str(), path, interface, method, parameters, replyType,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        // An error or a timeout leaves reply null, which every caller takes as a failed call; the
        // error itself is not kept.
        w->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        w->done = true;
      },
      &wait);
  while (!wait.done) g_main_context_iteration(nullptr, TRUE);
  // The caller owns the reply and must unref it.
  return wait.reply;
}
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

}  // namespace

// Throws std::runtime_error when no session bus can be reached; otherwise it returns before the
// name is owned, so callers poll ready() while running the main context.
StandInWatcher::StandInWatcher(bool hostRegistered, bool listsItems)
    : host_(hostRegistered), listsItems_(listsItems) {
  GError* error = nullptr;
  // A connection of its own: the watcher is another peer on the bus than the item.
  char* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  // When the address lookup fails, error is already set and the connection stays null, so the
  // check below reports that error.
  if (address) {
    // MESSAGE_BUS_CONNECTION makes GDBus register with the bus and get a unique name, which owning
    // a name and receiving calls need.
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
  }
  if (!connection_) {
    // The message is copied before g_clear_error frees it.
    std::string message = error ? error->message : "no session bus";
    g_clear_error(&error);
    throw std::runtime_error(message);
  }
  // Parsed once per process and shared by every watcher, never freed; the XML above must stay
  // valid for node to be usable.
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherIntrospection, nullptr);
  // Static so that it outlives every registration; with no set-property handler, every property is
  // read-only.
  static const GDBusInterfaceVTable vtable = {
      &StandInWatcher::methodCall, &StandInWatcher::getProperty, nullptr, {}};
  // this is handed back to every method call and property read, which is one reason copying is
  // deleted.
  registration_ = g_dbus_connection_register_object(
      connection_, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this, nullptr, nullptr);
  // The acquired callback runs only in the main context; no name-lost callback is given, so losing
  // the name leaves owned_ as it was.
  owner_ = g_bus_own_name_on_connection(
      connection_, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const char*, gpointer self) {
        static_cast<StandInWatcher*>(self)->owned_ = true;
      },
      nullptr, this, nullptr);
  // Any sender and any member of the item interface at kItemPath; each signal's name is appended
  // to signals_ in arrival order, for takeItemSignals.
  signalSubscription_ = g_dbus_connection_signal_subscribe(
      connection_, nullptr, kItemInterface, nullptr, kItemPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char* signal, GVariant*,
         gpointer self) { static_cast<StandInWatcher*>(self)->signals_.emplace_back(signal); },
      this, nullptr);
}

// Undoes the constructor in reverse order, and drops the connection last because the three calls
// before it need it.
StandInWatcher::~StandInWatcher() {
  g_dbus_connection_signal_unsubscribe(connection_, signalSubscription_);
  g_bus_unown_name(owner_);
  g_dbus_connection_unregister_object(connection_, registration_);
  g_object_unref(connection_);
}

// Both methods take one string. Only RegisterStatusNotifierItem is recorded;
// RegisterStatusNotifierHost gets an empty reply and leaves host_ unchanged.
void StandInWatcher::methodCall(GDBusConnection* connection, const char* sender, const char*,
                                const char*, const char* method, GVariant* parameters,
                                GDBusMethodInvocation* invocation, void* data) {
  auto* self = static_cast<StandInWatcher*>(data);
  const char* service = nullptr;
  // &s borrows the string from parameters, so service is valid only during this call.
  g_variant_get(parameters, "(&s)", &service);
  if (std::string(method) == "RegisterStatusNotifierItem") {
    // An object path stands for the sender's own name, as real watchers read it.
    std::string name = service && service[0] == '/' ? sender : service;
    // For example, an item that registers "/StatusNotifierItem" from sender ":1.42" is recorded as
    // ":1.42"; a bus name is recorded as given.
    self->registered_.push_back(name);
    if (self->listsItems_) self->listed_.push_back(name);
    // Emitted even when listsItems_ is false, so only the property shows the item as missing.
    g_dbus_connection_emit_signal(connection, nullptr, "/StatusNotifierWatcher",
                                  "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", name.c_str()), nullptr);
  }
  // A null value gives the empty reply that both methods declare.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Any property other than the two named first falls through to the item list, which is how
// RegisteredStatusNotifierItems is served.
GVariant* StandInWatcher::getProperty(GDBusConnection*, const char*, const char*, const char*,
                                      const char* property, GError**, void* data) {
  auto* self = static_cast<StandInWatcher*>(data);
  const std::string name = property;
  if (name == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(self->host_);
  if (name == "ProtocolVersion") return g_variant_new_int32(0);
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
  for (const std::string& s : self->listed_) g_variant_builder_add(&b, "s", s.c_str());
  return g_variant_builder_end(&b);
}

// Reads one property through org.freedesktop.DBus.Properties.Get and returns the unwrapped value,
// owned by the caller, or null when the call fails or times out.
GVariant* StandInWatcher::itemProperty(const std::string& service, const std::string& name) const {
  GVariant* reply =
      callAndWait(connection_, service, kItemPath, "org.freedesktop.DBus.Properties", "Get",
                  g_variant_new("(ss)", kItemInterface, name.c_str()), G_VARIANT_TYPE("(v)"));
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  // (v) gives a new reference to the inner value, so releasing reply afterwards leaves value
  // valid.
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

// A property that exists but is not a plain string also gives none.
std::optional<std::string> StandInWatcher::stringProperty(const std::string& service,
                                                          const std::string& name) const {
  GVariant* value = itemProperty(service, name);
  if (!value) return std::nullopt;
  std::optional<std::string> out;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
    out = g_variant_get_string(value, nullptr);
  g_variant_unref(value);
  return out;
}

std::optional<std::pair<std::string, std::string>> StandInWatcher::toolTip(
    const std::string& service) const {
  GVariant* value = itemProperty(service, "ToolTip");
  if (!value) return std::nullopt;
  std::optional<std::pair<std::string, std::string>> out;
  // Only the four-field tool tip layout is accepted; a value of any other type gives none.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE("(sa(iiay)ss)"))) {
    const char* title = nullptr;
    const char* text = nullptr;
    // Null targets skip the first two fields; title and text borrow from value and are copied into
    // the pair before value is released.
    g_variant_get(value, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, &text);
    out = std::make_pair(std::string(title), std::string(text));
  }
  g_variant_unref(value);
  return out;
}

// True for any successful reply, whatever it holds; false on an error or after the 5000 ms
// timeout.
bool StandInWatcher::activate(const std::string& service, int x, int y) const {
  GVariant* reply = callAndWait(connection_, service, kItemPath, kItemInterface, "Activate",
                                g_variant_new("(ii)", x, y), nullptr);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

// method is sent as given, so a name the item does not have fails the call and returns false.
bool StandInWatcher::click(const std::string& service, const std::string& method, int x,
                           int y) const {
  GVariant* reply = callAndWait(connection_, service, kItemPath, kItemInterface, method.c_str(),
                                g_variant_new("(ii)", x, y), nullptr);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

bool StandInWatcher::provideActivationToken(const std::string& service,
                                            const std::string& token) const {
  GVariant* reply =
      callAndWait(connection_, service, kItemPath, kItemInterface, "ProvideXdgActivationToken",
                  g_variant_new("(s)", token.c_str()), nullptr);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

// Sets host_ so that later reads of IsStatusNotifierHostRegistered say true, then emits the signal
// with no arguments.
void StandInWatcher::registerHost() {
  host_ = true;
  g_dbus_connection_emit_signal(connection_, nullptr, "/StatusNotifierWatcher",
                                "org.kde.StatusNotifierWatcher", "StatusNotifierHostRegistered",
                                nullptr, nullptr);
}

// Removes every copy of service from listed_ but keeps it in registered_; the signal goes out
// whether or not the service was listed.
void StandInWatcher::dropItem(const std::string& service) {
  std::erase(listed_, service);
  g_dbus_connection_emit_signal(connection_, nullptr, "/StatusNotifierWatcher",
                                "org.kde.StatusNotifierWatcher", "StatusNotifierItemUnregistered",
                                g_variant_new("(s)", service.c_str()), nullptr);
}

// Two calls: one reads Menu for the menu's object path, the other asks that path for GetLayout
// from parent 0 with depth -1.
std::optional<std::vector<std::pair<int, std::string>>> StandInWatcher::menu(
    const std::string& service) const {
  GVariant* path = itemProperty(service, "Menu");
  if (!path) return std::nullopt;
  if (!g_variant_is_of_type(path, G_VARIANT_TYPE_OBJECT_PATH)) {
    g_variant_unref(path);
    return std::nullopt;
  }
  const std::string menuPath = g_variant_get_string(path, nullptr);
  g_variant_unref(path);
  // An empty null-terminated array, so ^as sends an empty property list.
  const char* none[] = {nullptr};
  GVariant* reply =
      callAndWait(connection_, service, menuPath.c_str(), "com.canonical.dbusmenu", "GetLayout",
                  g_variant_new("(ii^as)", 0, -1, none), G_VARIANT_TYPE("(u(ia{sv}av))"));
  if (!reply) return std::nullopt;
  std::vector<std::pair<int, std::string>> out;
  // Child 1 of the reply is the root (id, properties, children); child 2 of the root holds the top
  // entries, each boxed in a variant.
  GVariant* layout = g_variant_get_child_value(reply, 1);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* props = nullptr;
    g_variant_get(child, "(i@a{sv}@av)", &id, &props, nullptr);
    // An entry without a label gets an empty one; label borrows from props and is copied by
    // emplace_back before props is released.
    const char* label = "";
    g_variant_lookup(props, "label", "&s", &label);
    out.emplace_back(id, label);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return out;
}

// Reads the menu path afresh on every click, then sends Event with the id, "clicked", an int32 0
// and a zero time.
bool StandInWatcher::clickMenuEntry(const std::string& service, int id) const {
  GVariant* path = itemProperty(service, "Menu");
  if (!path) return false;
  const std::string menuPath = g_variant_get_string(path, nullptr);
  g_variant_unref(path);
  GVariant* reply =
      callAndWait(connection_, service, menuPath.c_str(), "com.canonical.dbusmenu", "Event",
                  g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

// A value of another type gives an empty list rather than none; none comes only when the read
// fails.
std::optional<std::vector<StandInWatcher::Pixmap>> StandInWatcher::iconPixmaps(
    const std::string& service) const {
  GVariant* value = itemProperty(service, "IconPixmap");
  if (!value) return std::nullopt;
  std::vector<Pixmap> out;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE("a(iiay)"))) {
    for (gsize i = 0; i < g_variant_n_children(value); ++i) {
      GVariant* entry = g_variant_get_child_value(value, i);
      Pixmap pixmap;
      GVariant* bytes = nullptr;
      g_variant_get(entry, "(ii@ay)", &pixmap.width, &pixmap.height, &bytes);
      gsize size = 0;
      const auto* data =
          static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
      pixmap.argb.assign(data, data + size);
      g_variant_unref(bytes);
      g_variant_unref(entry);
      out.push_back(std::move(pixmap));
    }
  }
  g_variant_unref(value);
  return out;
}

// Hands over the recorded signal names and leaves the list empty, so each name is returned only
// once.
std::vector<std::string> StandInWatcher::takeItemSignals() {
  return std::exchange(signals_, {});
}

}  // namespace nb::test
