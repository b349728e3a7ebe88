/*
 * Publishes a tray icon on the session bus as a status notifier item with an attached menu, and
 * tracks whether a tray shows it. setInserted(true) connects, exports the item and menu objects,
 * claims a per-item bus name and watches the watcher service; setInserted(false) undoes all of it.
 * Registration then runs as a chain of asynchronous questions: register, ask whether a host
 * exists, then ask whether the watcher lists this item. Each question cancels the one before, and
 * the last answer sets the availability passed to onAvailabilityChanged. Property reads, menu
 * calls and clicks from the host are answered from the appearance, menu entries and icon images
 * kept in Impl.
 */
#include "platform/statusitem/StatusItem.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <utility>

#include "platform/bus/BusObject.hpp"

namespace nb {

namespace {

// Whether this name has an owner on the bus decides between noWatcher and pending. Every question
// and signal subscription below is addressed to it.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";

// Handed to BusObject for the item object. Each property name here must match a string getProperty
// answers, and each method a string methodCall receives.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <property name="XAyatanaOrderingIndex" type="u" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
  </interface>
</node>)xml";

// The standard menu of status items: a tree of entries with properties, read by GetLayout and
// clicked through Event.
constexpr const char* kMenuIntrospection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
  </interface>
</node>)xml";

// One size of the icon as IconPixmap carries it: ARGB32 in network byte order.
struct IconImage {
  int width = 0;
  int height = 0;
  // Four bytes per pixel, row after row with no padding, so the length is width × height × 4. For
  // example, a 22 × 22 image holds 1936 bytes.
  std::vector<std::uint8_t> argb;
};

// The icon `name` in the hicolor theme under `themePath`, drawn at a few sizes trays use.
std::vector<IconImage> loadIconImages(const std::string& themePath, const std::string& name) {
  std::vector<IconImage> out;
  // An empty theme path or name gives no images, and IconPixmap is then an empty array.
  if (themePath.empty() || name.empty()) return out;
  std::filesystem::path file;
  std::error_code ec;
  // Sizes are tried largest first, starting with scalable, and within a size SVG comes before PNG.
  // The first existing file wins; later candidates are still checked but ignored because file is
  // no longer empty.
  for (const char* size : {"scalable", "256x256", "128x128", "64x64", "48x48", "32x32"}) {
    for (const char* extension : {".svg", ".png"}) {
      const auto candidate =
          std::filesystem::path(themePath) / "hicolor" / size / "apps" / (name + extension);
      // The error_code overload makes a filesystem error count as a missing file instead of
      // throwing.
      if (file.empty() && std::filesystem::is_regular_file(candidate, ec)) file = candidate;
    }
  }
  if (file.empty()) return out;
  // The one chosen file is rendered at each tray size. A size that fails to load is skipped, so
  // the result holds between zero and four images.
  for (int size : {22, 32, 48, 64}) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_size(file.c_str(), size, size, nullptr);
    if (!pixbuf) continue;
    // Four channels are needed. add_alpha makes an opaque copy when the source has none, and the
    // extra ref in the other branch makes both branches own one reference, which the unref below
    // drops.
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf)
                          ? g_object_ref(pixbuf)
                          : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    g_object_unref(pixbuf);
    if (!rgba) continue;
    IconImage image;
    image.width = gdk_pixbuf_get_width(rgba);
    image.height = gdk_pixbuf_get_height(rgba);
    // Rows may be padded, so each row starts at y × rowstride rather than y × width × 4.
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
    image.argb.reserve(static_cast<std::size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y) {
      const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
      for (int x = 0; x < image.width; ++x) {
        const guint8* p = row + x * 4;  // R G B A
        // Reorders the pixbuf's R,G,B,A bytes into A,R,G,B. For example, opaque red 255,0,0,255
        // becomes 255,255,0,0.
        image.argb.insert(image.argb.end(), {p[3], p[0], p[1], p[2]});
      }
    }
    g_object_unref(rgba);
    out.push_back(std::move(image));
  }
  return out;
}

// Returns a floating a(iiay) value for the property getter to hand on. An empty vector gives an
// empty array.
GVariant* iconPixmapVariant(const std::vector<IconImage>& images) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const IconImage& image : images) {
    // Copies the pixel bytes into the variant; the final 1 is the size of one element.
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, image.argb.data(), image.argb.size(), 1);
    // The @ay format takes the floating byte array into the tuple, so nothing is left to unref
    // here.
    g_variant_builder_add(&builder, "(ii@ay)", image.width, image.height, bytes);
  }
  return g_variant_builder_end(&builder);
}

// Shared by all items in the process, so each item's bus name gets its own suffix even when
// several exist at once.
std::atomic<int> gItemCounter{0};

// A Wayland message carries at most 4 KiB: a longer token can be no compositor's.
constexpr std::size_t kMaxActivationTokenLength = 4000;

}  // namespace

// Holds all bus state of one item. BusObject handlers and GDBus callbacks receive this pointer, so
// it must keep one address while they are registered; StatusItem holds it through a unique_ptr for
// that reason.
struct StatusItem::Impl {
  // The way back to onAvailabilityChanged and onActivate.
  StatusItem* owner = nullptr;
  std::string id;
  Appearance appearance;
  bool inserted = false;
  // Starts as pending and moves to noWatcher, noHost, notListed or shown as answers arrive.
  Availability availability = Availability::pending;

  // Owned reference, released in takeOff once everything that uses it is gone.
  GDBusConnection* connection = nullptr;
  // The question now put to the watcher (the registration, then whether a host is there, then
  // whether the watcher lists the item). A newer question, or the watcher going or coming,
  // cancels it: only the answer to the last one asked of the present watcher decides, so a
  // failure from a watcher that has gone is never taken for "shown".
  GCancellable* question = nullptr;
  std::string busName;
  std::unique_ptr<BusObject> itemObject;
  // Zero means there is nothing to undo, which is how takeOff knows which of these ids to release.
  unsigned nameOwner = 0;
  unsigned watcherWatch = 0;
  unsigned hostSignal = 0;
  // One subscription for items being registered and one for items being unregistered, in that
  // order.
  unsigned itemSignals[2] = {0, 0};
  std::unique_ptr<BusObject> menuObject;
  std::vector<MenuEntry> menu;
  // Starts at 1, and each setMenu raises it before LayoutUpdated, so a host always sees a higher
  // number for a new menu.
  std::uint32_t menuRevision = 1;
  std::vector<IconImage> iconImages;
  // Registration needs both this flag and watcherPresent.
  bool nameAcquired = false;
  bool watcherPresent = false;
  // The host's token for the next click, and when it came.
  std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>> activationToken;

  // The token for the click that comes now: taken, so that no later click reuses it.
  std::optional<std::string> takeActivationToken() {
    // The stored token is cleared before its age is checked, so an expired token is thrown away
    // too and each token serves at most one click.
    auto taken = std::exchange(activationToken, std::nullopt);
    if (!taken ||
        std::chrono::steady_clock::now() - taken->second > StatusItem::activationTokenLifetime) {
      return std::nullopt;
    }
    return std::move(taken->first);
  }

  // takeOff cancels the pending question and drops every subscription, name claim and watch that
  // holds this pointer.
  ~Impl() { takeOff(); }

  // Notifies only on a real change, so repeating the same result stays silent.
  void setAvailability(Availability a) {
    if (availability == a) return;
    availability = a;
    if (owner->onAvailabilityChanged) owner->onAvailabilityChanged(a);
  }

  // Until the item object exists, signals go nowhere. Appearance changes made before insertion
  // only update the stored state.
  void emit(const char* signal, GVariant* parameters) {
    if (itemObject) itemObject->emitSignal(signal, parameters);
  }

  void putOn() {
    GError* error = nullptr;
    // Connects synchronously. On failure the item reports noWatcher and tries nothing more until
    // it is taken off and inserted again.
    connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) {
      g_clear_error(&error);
      setAvailability(Availability::noWatcher);
      return;
    }
    try {
      // If the item object can't be exported, there is nothing to show, so it stops before
      // claiming a name.
      itemObject = std::make_unique<BusObject>(
          connection, StatusItem::objectPath, kIntrospection, "status item",
          [this](const std::string& method, GVariant* parameters,
                 GDBusMethodInvocation* invocation) { methodCall(method, parameters, invocation); },
          [this](const std::string& property, GError** failure) {
            return getProperty(property, failure);
          });
    } catch (const std::runtime_error&) {
      setAvailability(Availability::noWatcher);
      return;
    }
    // Without its menu the item still shows and takes clicks.
    try {
      menuObject = std::make_unique<BusObject>(
          connection, StatusItem::menuPath, kMenuIntrospection, "status item menu",
          [this](const std::string& method, GVariant* parameters,
                 GDBusMethodInvocation* invocation) { menuCall(method, parameters, invocation); },
          &Impl::menuProperty);
    } catch (const std::runtime_error&) {
    }
    // Prefix, process id and a per-process counter, e.g. the suffix "-1234-1" for the first item
    // of process 1234.
    busName = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
              std::to_string(++gItemCounter);
    // The name claim, the watch and the signals all call back later on the main context.
    // Registration waits until both the name is acquired and the watcher is present, whichever
    // comes last.
    nameOwner =
        g_bus_own_name_on_connection(connection, busName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                     &Impl::nameAcquiredCb, &Impl::nameLostCb, this, nullptr);
    // GDBus calls one of the two handlers once it knows whether the name has an owner. An absent
    // watcher is therefore reported as noWatcher without waiting for a change.
    watcherWatch = g_bus_watch_name_on_connection(
        connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, &Impl::watcherAppeared,
        &Impl::watcherVanished, this, nullptr);
    // A host appearing later lets an item left at noHost check again.
    hostSignal = g_dbus_connection_signal_subscribe(
        connection, kWatcherName, kWatcherInterface, "StatusNotifierHostRegistered", kWatcherPath,
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Impl::hostRegistered, this, nullptr);
    // The watcher lists and unlists items as their hosts take or drop them: asked again then.
    const char* listChanges[] = {"StatusNotifierItemRegistered", "StatusNotifierItemUnregistered"};
    for (int i = 0; i < 2; ++i) {
      itemSignals[i] = g_dbus_connection_signal_subscribe(
          connection, kWatcherName, kWatcherInterface, listChanges[i], kWatcherPath, nullptr,
          G_DBUS_SIGNAL_FLAGS_NONE, &Impl::itemListChanged, this, nullptr);
    }
  }

  // Every step checks or clears its own handle, so this also works when putOn stopped early or
  // never ran. That is why both the destructor and setInserted(false) can call it.
  void takeOff() {
    dropQuestion();
    if (hostSignal) g_dbus_connection_signal_unsubscribe(connection, std::exchange(hostSignal, 0));
    for (unsigned& subscription : itemSignals) {
      if (subscription) {
        g_dbus_connection_signal_unsubscribe(connection, std::exchange(subscription, 0));
      }
    }
    menuObject.reset();
    if (watcherWatch) g_bus_unwatch_name(std::exchange(watcherWatch, 0));
    if (nameOwner) g_bus_unown_name(std::exchange(nameOwner, 0));
    itemObject.reset();
    // Released only after the signal subscriptions above, because unsubscribing needs the
    // connection.
    g_clear_object(&connection);
    busName.clear();
    // Dropped so that a token from one insertion is never used for a click in the next.
    activationToken.reset();
    nameAcquired = false;
    watcherPresent = false;
  }

  // Cancelling makes the pending call finish with G_IO_ERROR_CANCELLED. Every callback ignores
  // that result, so a stale answer changes nothing.
  void dropQuestion() {
    if (!question) return;
    g_cancellable_cancel(question);
    g_clear_object(&question);
  }
  GCancellable* newQuestion() {
    // Cancels whatever was pending first, so at most one question is outstanding at a time.
    dropQuestion();
    question = g_cancellable_new();
    return question;
  }

  void registerWithWatcher() {
    // Both the name-acquired callback and the watcher-appeared callback call this, so the later of
    // the two does the work.
    if (!nameAcquired || !watcherPresent) return;
    // The timeout is in milliseconds. A watcher that stays silent for 5 s ends in the failure
    // branch of registered.
    g_dbus_connection_call(connection, kWatcherName, kWatcherPath, kWatcherInterface,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", busName.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, newQuestion(), &Impl::registered,
                           this);
  }

  void askForHost() {
    // Reads IsStatusNotifierHostRegistered through the standard properties interface; hostAnswer
    // continues the chain from its reply.
    g_dbus_connection_call(
        connection, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, newQuestion(), &Impl::hostAnswer,
        this);
  }

  // MARK: GDBus callbacks

  static void nameAcquiredCb(GDBusConnection*, const char*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->nameAcquired = true;
    self->registerWithWatcher();
  }
  static void nameLostCb(GDBusConnection*, const char*, gpointer data) {
    // Only the flag changes; the availability is left as it was.
    static_cast<Impl*>(data)->nameAcquired = false;
  }
  static void watcherAppeared(GDBusConnection*, const char*, const char*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->watcherPresent = true;
    // A question still pending to an earlier watcher is cancelled, so its answer can't decide the
    // state of the new one.
    self->dropQuestion();
    // Goes back to pending, since nothing is known yet about this watcher.
    self->setAvailability(Availability::pending);
    self->registerWithWatcher();
  }
  static void watcherVanished(GDBusConnection*, const char*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->watcherPresent = false;
    self->dropQuestion();
    self->setAvailability(Availability::noWatcher);
  }
  static void hostRegistered(GDBusConnection*, const char*, const char*, const char*, const char*,
                             GVariant*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // Whether the new host took the item the watcher's list tells, as for any host.
    if (self->availability == Availability::noHost) self->askForHost();
  }
  static void registered(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
      // A cancelled call means a newer question or a watcher change has taken over, so it must not
      // touch the state.
      const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
      g_clear_error(&error);
      // Any other failure, such as a timeout or a refused registration, is reported as noWatcher.
      if (!cancelled) static_cast<Impl*>(data)->setAvailability(Availability::noWatcher);
      return;
    }
    g_variant_unref(reply);
    // After a successful registration the chain asks about a host; availability stays pending
    // until that answer comes.
    static_cast<Impl*>(data)->askForHost();
  }
  static void hostAnswer(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
      const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
      g_clear_error(&error);
      // A watcher that does not say counts as one with a host.
      if (!cancelled) static_cast<Impl*>(data)->setAvailability(Availability::shown);
      return;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    // Anything but a boolean true means no host: a missing value, a value of another type, or
    // false.
    const bool host = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                      g_variant_get_boolean(value);
    if (value) g_variant_unref(value);
    g_variant_unref(reply);
    auto* self = static_cast<Impl*>(data);
    if (!host) {
      self->setAvailability(Availability::noHost);
      return;
    }
    // A host exists; whether it took this item the watcher's list tells.
    g_dbus_connection_call(
        self->connection, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kWatcherInterface, "RegisteredStatusNotifierItems"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, self->question, &Impl::listAnswer,
        self);
  }

  // Whether an entry of the watcher's list names this item: watchers write the bus name the
  // item registered with, or the connection's unique name, either with the object path or not.
  bool namesUs(const std::string& entry) const {
    const char* unique = g_dbus_connection_get_unique_name(connection);
    for (const std::string& name : {busName, std::string(unique ? unique : "")}) {
      if (name.empty()) continue;
      // For a unique name ":1.42", both ":1.42" and ":1.42" followed by objectPath match. The same
      // name with another path does not.
      if (entry == name || entry == name + StatusItem::objectPath) return true;
    }
    return false;
  }

  static void listAnswer(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
      const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
      g_clear_error(&error);
      // A watcher that keeps no list counts as one that lists the item.
      if (!cancelled) static_cast<Impl*>(data)->setAvailability(Availability::shown);
      return;
    }
    auto* self = static_cast<Impl*>(data);
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    bool listed = false;
    // A reply that isn't a string array counts as listed, like a failed read.
    if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
      GVariantIter iter;
      g_variant_iter_init(&iter, value);
      const char* entry = nullptr;
      while (g_variant_iter_next(&iter, "&s", &entry)) {
        // Any one matching entry is enough; the loop still walks to the end.
        if (self->namesUs(entry)) listed = true;
      }
    } else {
      listed = true;
    }
    if (value) g_variant_unref(value);
    g_variant_unref(reply);
    self->setAvailability(listed ? Availability::shown : Availability::notListed);
  }

  static void itemListChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                              GVariant* parameters, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const char* entry = nullptr;
    // A signal whose arguments don't have the expected shape is ignored.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) return;
    g_variant_get(parameters, "(&s)", &entry);
    // Only changes that name this item restart the chain, and askForHost cancels any question
    // still pending.
    if (self->nameAcquired && self->watcherPresent && self->namesUs(entry)) self->askForHost();
  }

  // MARK: the menu

  GVariant* menuEntryProperties(int id) const {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
    // Id 0 is the invisible root and only says it has a submenu. Ids 1 to n map to menu[id - 1],
    // so id 3 is the third entry.
    if (id == 0) {
      g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    } else {
      const MenuEntry& entry = menu.at(static_cast<std::size_t>(id - 1));
      g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(entry.label.c_str()));
      g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(TRUE));
      g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&props);
  }

  // Known ids run from 0, the root, to menu.size(). With three entries, ids 0 to 3 are known and 4
  // is not.
  bool knownEntry(int id) const { return id >= 0 && id <= static_cast<int>(menu.size()); }

  GVariant* menuLayout(int id, int depth) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    // Only the root has children, and only when depth isn't 0. Depth -1 and any positive depth
    // both list every entry, each built with depth 0 so it has no children.
    if (id == 0 && depth != 0) {
      for (int child = 1; child <= static_cast<int>(menu.size()); ++child) {
        g_variant_builder_add(&children, "v", menuLayout(child, 0));
      }
    }
    return g_variant_new("(i@a{sv}av)", id, menuEntryProperties(id), &children);
  }

  // Runs an entry's command on a later turn: the host's call has its answer first, and the
  // command may change the menu.
  void runEntry(int id) {
    // Checked again because the menu may have changed since the host read it.
    if (id < 1 || id > static_cast<int>(menu.size())) return;
    // Copied so that the command still runs if setMenu replaces the entries before the idle
    // callback fires.
    auto action = menu[static_cast<std::size_t>(id - 1)].action;
    if (!action) return;
    // The std::function on the heap runs once, since the source returns G_SOURCE_REMOVE. The
    // destroy notify then deletes it.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(action)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  void menuCall(const std::string& name, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (name == "GetLayout") {
      gint32 parent = 0, depth = -1;
      // The requested property names are skipped; every entry always returns all of its
      // properties.
      g_variant_get(parameters, "(ii@as)", &parent, &depth, nullptr);
      // An unknown parent gets an InvalidArgs error instead of a layout.
      if (!knownEntry(parent)) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.InvalidArgs", "no such menu entry");
        return;
      }
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(u@(ia{sv}av))", menuRevision, menuLayout(parent, depth)));
      return;
    }
    if (name == "GetGroupProperties") {
      GVariant* ids = nullptr;
      g_variant_get(parameters, "(@ai@as)", &ids, nullptr);
      GVariantBuilder out;
      g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
      gsize count = 0;
      // Reads the int32 ids directly. Unknown ids are left out of the answer rather than reported.
      const gint32* list =
          static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
      for (gsize i = 0; i < count; ++i) {
        if (knownEntry(list[i])) {
          g_variant_builder_add(&out, "(i@a{sv})", list[i], menuEntryProperties(list[i]));
        }
      }
      g_variant_unref(ids);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
      return;
    }
    if (name == "GetProperty") {
      gint32 id = 0;
      const char* property = nullptr;
      g_variant_get(parameters, "(i&s)", &id, &property);
      GVariant* value = nullptr;
      if (knownEntry(id)) {
        // Takes ownership of the floating dictionary so it can be searched and then released; the
        // value found holds its own reference.
        GVariant* properties = g_variant_ref_sink(menuEntryProperties(id));
        value = g_variant_lookup_value(properties, property, nullptr);
        g_variant_unref(properties);
      }
      // An unknown id and an unknown property name both get the same InvalidArgs error.
      if (!value) {
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.InvalidArgs", "no such property");
        return;
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
      g_variant_unref(value);
      return;
    }
    if (name == "Event") {
      gint32 id = 0;
      const char* event = nullptr;
      g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
      // Only "clicked" runs a command; other events are acknowledged and do nothing.
      const bool clicked = std::string(event) == "clicked";
      // Replies before running, and runEntry defers the command further, so the host's call is
      // answered first.
      g_dbus_method_invocation_return_value(invocation, nullptr);
      if (clicked) runEntry(id);
      return;
    }
    if (name == "EventGroup") {
      GVariantIter* events = nullptr;
      g_variant_get(parameters, "(a(isvu))", &events);
      GVariantBuilder errors;
      g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
      std::vector<int> clicked;
      gint32 id = 0;
      const char* event = nullptr;
      GVariant* payload = nullptr;
      guint32 timestamp = 0;
      while (g_variant_iter_next(events, "(i&svu)", &id, &event, &payload, &timestamp)) {
        // Each event's data is a new reference that is never read, so it is dropped at once.
        g_variant_unref(payload);
        if (!knownEntry(id)) {
          // Unknown ids are listed in idErrors. Known ids with events other than clicks are
          // accepted without effect.
          g_variant_builder_add(&errors, "i", id);
        } else if (std::string(event) == "clicked") {
          clicked.push_back(id);
        }
      }
      g_variant_iter_free(events);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
      // Clicks run in the order they came, after the reply.
      for (int entry : clicked) runEntry(entry);
      return;
    }
    if (name == "AboutToShow") {
      // Says no refresh is needed; a new menu reaches the host only through LayoutUpdated.
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
      return;
    }
    if (name == "AboutToShowGroup") {
      g_dbus_method_invocation_return_value(
          invocation,
          g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                        g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
      return;
    }
    // Any other method gets an empty success reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* menuProperty(const std::string& name, GError** error) {
    // Fixed values, since the menu's properties do not depend on any item state.
    if (name == "Version") return g_variant_new_uint32(3);
    if (name == "TextDirection") return g_variant_new_string("ltr");
    if (name == "Status") return g_variant_new_string("normal");
    if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name.c_str());
    return nullptr;
  }

  void methodCall(const std::string& name, GVariant* parameters,
                  GDBusMethodInvocation* invocation) {
    // All three kinds of click become the same Activation, carrying the host's coordinates.
    if (name == "Activate" || name == "SecondaryActivate" || name == "ContextMenu") {
      Activation activation;
      g_variant_get(parameters, "(ii)", &activation.x, &activation.y);
      // Taken before the reply so that the token belongs to this click; a token older than
      // activationTokenLifetime gives none.
      activation.activationToken = takeActivationToken();
      g_dbus_method_invocation_return_value(invocation, nullptr);
      // Every click is handled alike: the item's owner decides what it opens.
      if (owner->onActivate) owner->onActivate(activation);
      return;
    }
    if (name == "ProvideXdgActivationToken") {
      const char* token = nullptr;
      g_variant_get(parameters, "(&s)", &token);
      // A token is kept only if it is non-empty and at most 4000 bytes. Anything else clears the
      // earlier token, so the next click gets none.
      if (token && *token && std::strlen(token) <= kMaxActivationTokenLength) {
        activationToken.emplace(token, std::chrono::steady_clock::now());
      } else {
        activationToken.reset();
      }
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GVariant* getProperty(const std::string& name, GError** error) const {
    const Appearance& a = appearance;
    auto text = [](const std::string& s) { return g_variant_new_string(s.c_str()); };
    if (name == "Category") return text("ApplicationStatus");
    if (name == "Id") return text(id);
    if (name == "Title") return text(a.title);
    // The item always reports itself as active, whatever its appearance.
    if (name == "Status") return text("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconName") return text(a.iconName);
    if (name == "IconThemePath") return text(a.iconThemePath);
    if (name == "OverlayIconName" || name == "AttentionIconName") {
      return text("");
    }
    // Built from the images setAppearance cached, so reading the property does no file work.
    if (name == "IconPixmap") return iconPixmapVariant(iconImages);
    if (name == "ToolTip") {
      // The tuple holds the icon name, an empty list of pixmaps, the title, then the toolTip text.
      return g_variant_new("(s@a(iiay)ss)", a.iconName.c_str(),
                           g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           a.title.c_str(), a.toolTip.c_str());
    }
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    // The menu path is announced even when exporting the menu object failed.
    if (name == "Menu") return g_variant_new_object_path(StatusItem::menuPath);
    if (name == "XAyatanaLabel") return text(a.label);
    if (name == "XAyatanaLabelGuide") return text(a.labelGuide);
    if (name == "XAyatanaOrderingIndex") return g_variant_new_uint32(0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name.c_str());
    return nullptr;
  }
};

// Nothing touches the bus here; the item goes on the bus only through setInserted(true).
StatusItem::StatusItem(std::string id) : impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
  impl_->id = std::move(id);
}

StatusItem::~StatusItem() = default;

void StatusItem::setInserted(bool inserted) {
  if (inserted == impl_->inserted) return;
  impl_->inserted = inserted;
  if (inserted) {
    // Set without a notification. If the new attempt ends in the same state as before,
    // onAvailabilityChanged does not fire.
    impl_->availability = Availability::pending;
    impl_->putOn();
  } else {
    // Availability keeps its last value after takeOff, and isVisible relies on inserted to read
    // false.
    impl_->takeOff();
  }
}

bool StatusItem::isInserted() const {
  return impl_->inserted;
}

void StatusItem::setAppearance(const Appearance& next) {
  // Compares the old and new values field by field and emits only the signals for what changed.
  // For example, a new toolTip alone sends only NewToolTip.
  const Appearance previous = std::exchange(impl_->appearance, next);
  if (previous.title != next.title) impl_->emit("NewTitle", nullptr);
  if (previous.iconName != next.iconName || previous.iconThemePath != next.iconThemePath) {
    // Icons reload whenever the name or theme path changes, even while not inserted, so IconPixmap
    // is ready when a host first asks.
    impl_->iconImages = loadIconImages(next.iconThemePath, next.iconName);
    impl_->emit("NewIcon", nullptr);
  }
  // The title and icon name are part of the ToolTip tuple, so a change to either also refreshes
  // it.
  if (previous.toolTip != next.toolTip || previous.title != next.title ||
      previous.iconName != next.iconName) {
    impl_->emit("NewToolTip", nullptr);
  }
  if (previous.label != next.label || previous.labelGuide != next.labelGuide) {
    impl_->emit("XAyatanaNewLabel",
                g_variant_new("(ss)", next.label.c_str(), next.labelGuide.c_str()));
  }
}

const StatusItem::Appearance& StatusItem::appearance() const {
  return impl_->appearance;
}

void StatusItem::setMenu(std::vector<MenuEntry> entries) {
  impl_->menu = std::move(entries);
  // The revision rises on every call, even when the entries are the same.
  ++impl_->menuRevision;
  if (impl_->menuObject) {
    // Parent 0 tells the host that the whole tree changed. Without an exported menu object, only
    // the stored entries change.
    impl_->menuObject->emitSignal("LayoutUpdated", g_variant_new("(ui)", impl_->menuRevision, 0));
  }
}

StatusItem::Availability StatusItem::availability() const {
  return impl_->availability;
}

bool StatusItem::isVisible() const {
  // Availability keeps its last value after takeOff, so inserted is needed to keep a removed item
  // from reading as visible.
  return impl_->inserted && impl_->availability == Availability::shown;
}

std::string StatusItem::busName() const {
  // Empty while not inserted, since takeOff clears it.
  return impl_->busName;
}

}  // namespace nb
