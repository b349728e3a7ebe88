/*
 * Serves the org.freedesktop.Notifications interface on the session bus with giomm. The
 * constructor registers the object on the shared session connection and asks for the name with
 * REPLACE. Impl::call answers each method and records Notify requests, capability queries and
 * CloseNotification ids for the test to read. Every signal, whether triggered by the test
 * (invokeAction, close) or sent after CloseNotification, goes out through Impl::emit on the same
 * path and interface. Method calls and name callbacks are dispatched by the main context of the
 * thread that built the daemon, so nothing is recorded and ready() stays false until the test
 * iterates that context.
 */
#include "support/FakeNotificationDaemon.hpp"

#include <giomm.h>

namespace nb::test {

namespace {

constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// GDBus checks incoming calls against these argument types before call() runs, and Impl::call
// reads Notify's inputs by position, so the order of the arg elements here must match the indices
// used there.
constexpr const char* kNotificationsIntrospection = R"(<node>
  <interface name='org.freedesktop.Notifications'>
    <method name='GetCapabilities'><arg type='as' direction='out'/></method>
    <method name='Notify'>
      <arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>
      <arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>
      <arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>
      <arg type='u' direction='out'/>
    </method>
    <method name='CloseNotification'><arg type='u' direction='in'/></method>
    <method name='GetServerInformation'>
      <arg type='s' direction='out'/><arg type='s' direction='out'/>
      <arg type='s' direction='out'/><arg type='s' direction='out'/>
    </method>
    <signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>
    <signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>
    <signal name='ActivationToken'><arg type='u'/><arg type='s'/></signal>
  </interface>
</node>)";

// Copies element index of a tuple out as a Glib::Variant<T>; T must be the type the introspection
// data gives at that index (Glib::ustring for s, guint32 for u).
template <class T>
T child(const Glib::VariantContainerBase& tuple, int index) {
  Glib::Variant<T> v;
  tuple.get_child(v, index);
  return v.get();
}

}  // namespace

struct FakeNotificationDaemon::Impl {
  std::vector<std::string> capabilities;
  Glib::RefPtr<Gio::DBus::Connection> connection;
  std::unique_ptr<Gio::DBus::InterfaceVTable> vtable;  // used while registered
  guint registration = 0;
  guint owner = 0;
  bool ready = false;
  int capabilityQueries = 0;
  // Ids start at 1 and grow by one with each Notify call, so the first notification gets 1 and the
  // second 2; none is reused.
  std::uint32_t nextId = 1;
  std::vector<Notification> notifications;
  std::vector<std::uint32_t> closeCalls;
  std::string serverName;

  void emit(const char* name, const Glib::VariantContainerBase& parameters) {
    // The empty destination broadcasts the signal to every listener on the bus instead of sending
    // it to one client.
    connection->emit_signal(kPath, kInterface, name, {}, parameters);
  }

  void call(const Glib::ustring& method, const Glib::VariantContainerBase& p,
            const Glib::RefPtr<Gio::DBus::MethodInvocation>& invocation) {
    if (method == "GetCapabilities") {
      // Counted on every call, so a test can tell whether a client asked before notifying.
      ++capabilityQueries;
      std::vector<Glib::ustring> caps(capabilities.begin(), capabilities.end());
      invocation->return_value(Glib::VariantContainerBase::create_tuple(
          Glib::Variant<std::vector<Glib::ustring>>::create(caps)));
    } else if (method == "Notify") {
      Notification n;
      n.id = nextId++;
      n.appName = child<Glib::ustring>(p, 0);
      n.appIcon = child<Glib::ustring>(p, 2);
      n.summary = child<Glib::ustring>(p, 3);
      n.body = child<Glib::ustring>(p, 4);
      // The actions array arrives flat (key, label, key, label) and is copied as it comes, without
      // pairing.
      for (const auto& a : child<std::vector<Glib::ustring>>(p, 5)) n.actions.emplace_back(a);
      Glib::VariantBase hints;
      p.get_child(hints, 6);
      auto map = Glib::VariantBase::cast_dynamic<
                     Glib::Variant<std::map<Glib::ustring, Glib::VariantBase>>>(hints)
                     .get();
      // Only hints whose value is a string or a boolean are kept, each kind in its own map; a hint
      // of any other type is dropped.
      for (const auto& [key, value] : map) {
        if (value.get_type_string() == "s") {
          n.stringHints[key] =
              Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get();
        } else if (value.get_type_string() == "b") {
          n.boolHints[key] = Glib::VariantBase::cast_dynamic<Glib::Variant<bool>>(value).get();
        }
      }
      notifications.push_back(n);
      invocation->return_value(
          Glib::VariantContainerBase::create_tuple(Glib::Variant<guint32>::create(n.id)));
    } else if (method == "CloseNotification") {
      const std::uint32_t id = child<guint32>(p, 0);
      closeCalls.push_back(id);
      // The empty reply is queued before the signal on the same connection, so the caller sees its
      // call return and then NotificationClosed with reason 3 for the id it passed.
      invocation->return_value(Glib::VariantContainerBase());
      emit("NotificationClosed",
           Glib::VariantContainerBase::create_tuple(
               {Glib::Variant<guint32>::create(id), Glib::Variant<guint32>::create(3)}));
    } else if (method == "GetServerInformation") {
      // Only the first field varies, taken from the constructor's serverName; the other three are
      // fixed strings.
      invocation->return_value(Glib::VariantContainerBase::create_tuple(
          {Glib::Variant<Glib::ustring>::create(serverName),
           Glib::Variant<Glib::ustring>::create("nimbaro tests"),
           Glib::Variant<Glib::ustring>::create("1.0"),
           Glib::Variant<Glib::ustring>::create("1.2")}));
    } else {
      // Reached only for names outside the four methods handled here.
      invocation->return_error(Gio::DBus::Error(Gio::DBus::Error::UNKNOWN_METHOD, method));
    }
  }
};

FakeNotificationDaemon::FakeNotificationDaemon(std::vector<std::string> capabilities,
                                               std::string serverName)
    : impl_(std::make_unique<Impl>()) {
  // Sets up giomm's wrappers before any Gio type below is used.
  Gio::init();
  Impl& d = *impl_;
  d.capabilities = std::move(capabilities);
  d.serverName = std::move(serverName);
  // get_sync hands back the process's shared session connection, so the object is registered on
  // the same connection other code in the test uses.
  d.connection = Gio::DBus::Connection::get_sync(Gio::DBus::BusType::SESSION);
  auto node = Gio::DBus::NodeInfo::create_for_xml(kNotificationsIntrospection);
  // Kept in Impl because register_object uses the vtable for as long as the object stays
  // registered. The lambda holds d by reference, which stays valid because Impl lives on the heap
  // until after the destructor has unregistered.
  d.vtable = std::make_unique<Gio::DBus::InterfaceVTable>(
      [&d](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&, const Glib::ustring&,
           const Glib::ustring&, const Glib::ustring& method,
           const Glib::VariantContainerBase& parameters,
           const Glib::RefPtr<Gio::DBus::MethodInvocation>& invocation) {
        d.call(method, parameters, invocation);
      });
  d.registration =
      d.connection->register_object(kPath, node->lookup_interface(kInterface), *d.vtable);
  // With REPLACE the name is taken from an owner that allows replacement; otherwise the request
  // waits in the bus's queue and ready stays false until the name comes free. The acquired
  // callback sets ready, and the lost callback clears it.
  d.owner = Gio::DBus::own_name(
      Gio::DBus::BusType::SESSION, kInterface, {},
      [&d](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&) { d.ready = true; },
      [&d](const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&) { d.ready = false; },
      Gio::DBus::BusNameOwnerFlags::REPLACE);
}

FakeNotificationDaemon::~FakeNotificationDaemon() {
  // Gives up the name before removing the object, so no new call is routed to a path that is going
  // away; Impl and its vtable are freed after this body.
  Gio::DBus::unown_name(impl_->owner);
  impl_->connection->unregister_object(impl_->registration);
}

bool FakeNotificationDaemon::ready() const {
  return impl_->ready;
}

const std::vector<FakeNotificationDaemon::Notification>& FakeNotificationDaemon::notifications()
    const {
  return impl_->notifications;
}

int FakeNotificationDaemon::capabilityQueries() const {
  return impl_->capabilityQueries;
}

void FakeNotificationDaemon::invokeAction(std::uint32_t id, const std::string& action) {
  impl_->emit("ActionInvoked", Glib::VariantContainerBase::create_tuple(
                                   {Glib::Variant<guint32>::create(id),
                                    Glib::Variant<Glib::ustring>::create(action)}));
}

void FakeNotificationDaemon::invokeAction(std::uint32_t id, const std::string& action,
                                          const std::string& activationToken) {
  // The token is emitted before ActionInvoked, so a client has it by the time it handles the
  // action.
  impl_->emit("ActivationToken", Glib::VariantContainerBase::create_tuple(
                                     {Glib::Variant<guint32>::create(id),
                                      Glib::Variant<Glib::ustring>::create(activationToken)}));
  invokeAction(id, action);
}

const std::vector<std::uint32_t>& FakeNotificationDaemon::closeCalls() const {
  return impl_->closeCalls;
}

// Only emits the signal: the entry stays in notifications() and closeCalls() is left unchanged.
void FakeNotificationDaemon::close(std::uint32_t id, std::uint32_t reason) {
  impl_->emit("NotificationClosed",
              Glib::VariantContainerBase::create_tuple(
                  {Glib::Variant<guint32>::create(id), Glib::Variant<guint32>::create(reason)}));
}

}  // namespace nb::test
