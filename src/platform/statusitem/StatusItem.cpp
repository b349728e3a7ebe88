#include "platform/statusitem/StatusItem.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace nb {

namespace {

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";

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

GDBusInterfaceInfo* itemInterface() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node->interfaces[0];
}

std::atomic<int> gItemCounter{0};

}  // namespace

struct StatusItem::Impl {
  StatusItem* owner = nullptr;
  std::string id;
  Appearance appearance;
  bool inserted = false;
  Availability availability = Availability::pending;

  GDBusConnection* connection = nullptr;
  GCancellable* cancellable = nullptr;
  std::string busName;
  unsigned registration = 0;
  unsigned nameOwner = 0;
  unsigned watcherWatch = 0;
  unsigned hostSignal = 0;
  bool nameAcquired = false;
  bool watcherPresent = false;

  ~Impl() { takeOff(); }

  void setAvailability(Availability a) {
    if (availability == a) return;
    availability = a;
    if (owner->onAvailabilityChanged) owner->onAvailabilityChanged(a);
  }

  void emit(const char* signal, GVariant* parameters) {
    if (!connection || !registration) return;
    g_dbus_connection_emit_signal(connection, nullptr, StatusItem::objectPath, kItemInterface,
                                  signal, parameters, nullptr);
  }

  void putOn() {
    GError* error = nullptr;
    connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) {
      g_clear_error(&error);
      setAvailability(Availability::noWatcher);
      return;
    }
    cancellable = g_cancellable_new();
    static const GDBusInterfaceVTable vtable = {&Impl::methodCall, &Impl::getProperty, nullptr, {}};
    registration = g_dbus_connection_register_object(
        connection, StatusItem::objectPath, itemInterface(), &vtable, this, nullptr, &error);
    if (!registration) {
      g_clear_error(&error);
      setAvailability(Availability::noWatcher);
      return;
    }
    busName = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" +
              std::to_string(++gItemCounter);
    nameOwner =
        g_bus_own_name_on_connection(connection, busName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                     &Impl::nameAcquiredCb, &Impl::nameLostCb, this, nullptr);
    watcherWatch = g_bus_watch_name_on_connection(
        connection, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, &Impl::watcherAppeared,
        &Impl::watcherVanished, this, nullptr);
    hostSignal = g_dbus_connection_signal_subscribe(
        connection, kWatcherName, kWatcherInterface, "StatusNotifierHostRegistered", kWatcherPath,
        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &Impl::hostRegistered, this, nullptr);
  }

  void takeOff() {
    if (cancellable) {
      g_cancellable_cancel(cancellable);
      g_clear_object(&cancellable);
    }
    if (hostSignal) g_dbus_connection_signal_unsubscribe(connection, std::exchange(hostSignal, 0));
    if (watcherWatch) g_bus_unwatch_name(std::exchange(watcherWatch, 0));
    if (nameOwner) g_bus_unown_name(std::exchange(nameOwner, 0));
    if (registration) {
      g_dbus_connection_unregister_object(connection, std::exchange(registration, 0));
    }
    g_clear_object(&connection);
    busName.clear();
    nameAcquired = false;
    watcherPresent = false;
  }

  void registerWithWatcher() {
    if (!nameAcquired || !watcherPresent) return;
    g_dbus_connection_call(connection, kWatcherName, kWatcherPath, kWatcherInterface,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", busName.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, cancellable, &Impl::registered,
                           this);
  }

  void askForHost() {
    g_dbus_connection_call(
        connection, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kWatcherInterface, "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, cancellable, &Impl::hostAnswer, this);
  }

  // MARK: GDBus callbacks

  static void nameAcquiredCb(GDBusConnection*, const char*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->nameAcquired = true;
    self->registerWithWatcher();
  }
  static void nameLostCb(GDBusConnection*, const char*, gpointer data) {
    static_cast<Impl*>(data)->nameAcquired = false;
  }
  static void watcherAppeared(GDBusConnection*, const char*, const char*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->watcherPresent = true;
    self->setAvailability(Availability::pending);
    self->registerWithWatcher();
  }
  static void watcherVanished(GDBusConnection*, const char*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->watcherPresent = false;
    self->setAvailability(Availability::noWatcher);
  }
  static void hostRegistered(GDBusConnection*, const char*, const char*, const char*, const char*,
                             GVariant*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->availability == Availability::noHost) self->setAvailability(Availability::shown);
  }
  static void registered(GObject* source, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
      const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
      g_clear_error(&error);
      if (!cancelled) static_cast<Impl*>(data)->setAvailability(Availability::noWatcher);
      return;
    }
    g_variant_unref(reply);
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
    const bool host = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                      g_variant_get_boolean(value);
    if (value) g_variant_unref(value);
    g_variant_unref(reply);
    static_cast<Impl*>(data)->setAvailability(host ? Availability::shown : Availability::noHost);
  }

  static void methodCall(GDBusConnection*, const char*, const char*, const char*,
                         const char* method, GVariant* parameters,
                         GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const std::string name = method;
    if (name == "Activate" || name == "SecondaryActivate" || name == "ContextMenu") {
      gint32 x = 0, y = 0;
      g_variant_get(parameters, "(ii)", &x, &y);
      g_dbus_method_invocation_return_value(invocation, nullptr);
      // The item has no menu of its own: every click opens the glance.
      if (self->owner->onActivate) self->owner->onActivate(x, y);
      return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* getProperty(GDBusConnection*, const char*, const char*, const char*,
                               const char* property, GError** error, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const Appearance& a = self->appearance;
    const std::string name = property;
    auto text = [](const std::string& s) { return g_variant_new_string(s.c_str()); };
    if (name == "Category") return text("ApplicationStatus");
    if (name == "Id") return text(self->id);
    if (name == "Title") return text(a.title);
    if (name == "Status") return text("Active");
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconName") return text(a.iconName);
    if (name == "IconThemePath") return text(a.iconThemePath);
    if (name == "OverlayIconName" || name == "AttentionIconName") {
      return text("");
    }
    if (name == "IconPixmap") return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    if (name == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", a.iconName.c_str(),
                           g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           a.title.c_str(), a.toolTip.c_str());
    }
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (name == "XAyatanaLabel") return text(a.label);
    if (name == "XAyatanaLabelGuide") return text(a.labelGuide);
    if (name == "XAyatanaOrderingIndex") return g_variant_new_uint32(0);
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
  }
};

StatusItem::StatusItem(std::string id) : impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
  impl_->id = std::move(id);
}

StatusItem::~StatusItem() = default;

void StatusItem::setInserted(bool inserted) {
  if (inserted == impl_->inserted) return;
  impl_->inserted = inserted;
  if (inserted) {
    impl_->availability = Availability::pending;
    impl_->putOn();
  } else {
    impl_->takeOff();
  }
}

bool StatusItem::isInserted() const {
  return impl_->inserted;
}

void StatusItem::setAppearance(const Appearance& next) {
  const Appearance previous = std::exchange(impl_->appearance, next);
  if (previous.title != next.title) impl_->emit("NewTitle", nullptr);
  if (previous.iconName != next.iconName || previous.iconThemePath != next.iconThemePath) {
    impl_->emit("NewIcon", nullptr);
  }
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

StatusItem::Availability StatusItem::availability() const {
  return impl_->availability;
}

bool StatusItem::isVisible() const {
  return impl_->inserted && impl_->availability == Availability::shown;
}

std::string StatusItem::busName() const {
  return impl_->busName;
}

}  // namespace nb
