/*
 * Offers a D-Bus Deliver method at the application's object path and holds the command-line client
 * that calls it. The constructor builds a method table whose handler parses each payload. A
 * refused payload is answered with InvalidArgs. An accepted one goes to the notification centre as
 * a request with a fresh UUID, and the invocation is held until the centre's delivery callback
 * answers it. Impl keeps the connection, the table and the registration id so that the destructor
 * can unregister. deliverFile checks the file before it touches the bus, then turns each D-Bus
 * error it gets back into an exit status.
 */
#include "platform/notify/RemoteNotificationEntryPoint.hpp"

#include <giomm.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <utility>

#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/log/Logger.hpp"
#include "platform/notify/RemoteNotificationPayload.hpp"
#include "platform/notify/UserNotificationCenter.hpp"

namespace nb {

namespace {

// The answer comes once the desktop's notification service has shown the notification, which
// takes it two calls of its own.
constexpr int kDeliverTimeoutMs = 60000;

const Logger& log() {
  static const Logger logger(Bundle::main().bundleIdentifier(), "push");
  return logger;
}

// The XML declares Deliver with one string in-argument, and register_object finds the interface in
// it by name, so both must use the same interfaceName result.
std::string introspection(const std::string& interface) {
  return "<node><interface name='" + interface +
         "'><method name='Deliver'><arg type='s' name='payload' direction='in'/></method>"
         "</interface></node>";
}

// Every failure of deliverFile goes to standard error for the person at the command line, and also
// to the log.
void fail(const std::string& message) {
  std::fprintf(stderr, "nimbaro: %s\n", message.c_str());
  log().error("%s", message.c_str());
}

}  // namespace

struct RemoteNotificationEntryPoint::Impl {
  Glib::RefPtr<Gio::DBus::Connection> connection;
  // Read by the bus for as long as the object is registered.
  std::unique_ptr<Gio::DBus::InterfaceVTable> vtable;
  // Zero means nothing was registered (no connection, or registration threw), and the destructor
  // then leaves the bus alone.
  guint registration = 0;
};

std::string RemoteNotificationEntryPoint::interfaceName(const std::string& applicationId) {
  return applicationId + ".Notifications";
}

std::string RemoteNotificationEntryPoint::notShownError(const std::string& applicationId) {
  return interfaceName(applicationId) + ".Error.NotShown";
}

std::string RemoteNotificationEntryPoint::objectPath(const std::string& applicationId) {
  return Bundle::applicationObjectPath(applicationId);
}

RemoteNotificationEntryPoint::RemoteNotificationEntryPoint(
    const Glib::RefPtr<Gio::DBus::Connection>& connection, const std::string& applicationId,
    UserNotificationCenter& center)
    : impl_(std::make_unique<Impl>()) {
  impl_->connection = connection;
  // Without a bus nothing is offered; the destructor checks the connection too.
  if (!connection) return;
  const std::string interface = interfaceName(applicationId);
  // The handler keeps only a raw pointer, so the centre has to outlive this object, which
  // unregisters the method in its destructor.
  UserNotificationCenter* target = &center;
  impl_->vtable = std::make_unique<Gio::DBus::InterfaceVTable>(
      [target, applicationId](const Glib::RefPtr<Gio::DBus::Connection>&,
                              const Glib::ustring& sender, const Glib::ustring&,
                              const Glib::ustring&, const Glib::ustring& method,
                              const Glib::VariantContainerBase& parameters,
                              const Glib::RefPtr<Gio::DBus::MethodInvocation>& invocation) {
        // Any other method, or Deliver with anything but one string, is answered with
        // UNKNOWN_METHOD.
        if (method != "Deliver" || parameters.get_type_string() != "(s)") {
          invocation->return_error(
              Gio::DBus::Error(Gio::DBus::Error::UNKNOWN_METHOD, "no such method"));
          return;
        }
        Glib::Variant<Glib::ustring> payload;
        parameters.get_child(payload, 0);
        UserNotificationContent content;
        try {
          // The parser's reason goes back unchanged as the InvalidArgs message, and deliverFile
          // turns that error into exit status 2.
          content = RemoteNotificationPayload::parse(payload.get().raw());
        } catch (const RemoteNotificationPayload::InvalidPayload& e) {
          log().error("refused a pushed notification from %s: %s", sender.c_str(), e.what());
          invocation->return_error(Gio::DBus::Error(Gio::DBus::Error::INVALID_ARGS, e.what()));
          return;
        }
        // Each payload gets a fresh random identifier, so two identical payloads become two
        // separate requests.
        const std::string identifier = UUID::random().uuidString();
        log().info("pushed notification %s received (category %s)", identifier.c_str(),
                   content.categoryIdentifier.c_str());
        // The answer waits for what became of it, so a caller learns when nothing showed.
        target->deliver(
            UserNotificationRequest{identifier, std::move(content)},
            [invocation, identifier,
             error = notShownError(applicationId)](UserNotificationCenter::Delivery delivery) {
              // Shown is answered with an empty reply. Every other Delivery gets the NotShown
              // error with "not shown: " and the centre's reason, a prefix that deliverFile strips
              // off again.
              if (delivery == UserNotificationCenter::Delivery::shown) {
                invocation->return_value(Glib::VariantContainerBase());
                return;
              }
              const std::string why(UserNotificationCenter::reason(delivery));
              log().info("pushed notification %s not shown: %s", identifier.c_str(), why.c_str());
              invocation->return_dbus_error(error, "not shown: " + why);
            });
      });
  try {
    // If building the node or registering throws, for example because the path is already
    // exported, the error is only logged, and the instance runs without the entry point.
    auto node = Gio::DBus::NodeInfo::create_for_xml(introspection(interface));
    impl_->registration = connection->register_object(
        objectPath(applicationId), node->lookup_interface(interface), *impl_->vtable);
  } catch (const Glib::Error& e) {
    log().error("cannot offer the notification entry point: %s", e.what());
  }
}

RemoteNotificationEntryPoint::~RemoteNotificationEntryPoint() {
  if (impl_->connection && impl_->registration) {
    impl_->connection->unregister_object(impl_->registration);
  }
}

int RemoteNotificationEntryPoint::deliverFile(const std::string& applicationId,
                                              const std::string& path) {
  std::string text;
  try {
    // The payload is parsed here too, so a refused one ends with status 2 before the bus is asked;
    // the parsed content is dropped, and the instance parses the same text again.
    text = RemoteNotificationPayload::readFile(path);
    (void)RemoteNotificationPayload::parse(text);
  } catch (const RemoteNotificationPayload::UnreadableFile& e) {
    fail("cannot read the notification payload " + text::replacingIllFormedUTF8(path) + ": " +
         e.what());
    return 1;
  } catch (const RemoteNotificationPayload::InvalidPayload& e) {
    fail("refused the notification payload " + text::replacingIllFormedUTF8(path) + ": " +
         e.what());
    return 2;
  }

  // giomm must be initialised before its D-Bus wrappers are used in this process.
  Gio::init();
  try {
    auto connection = Gio::DBus::Connection::get_sync(Gio::DBus::BusType::SESSION);
    // NO_AUTO_START keeps the bus from launching the application for this call, so an absent
    // instance shows up as SERVICE_UNKNOWN or NAME_HAS_NO_OWNER below. The call blocks for up to
    // kDeliverTimeoutMs, since the reply waits until the notification is shown.
    connection->call_sync(
        objectPath(applicationId), interfaceName(applicationId), "Deliver",
        Glib::VariantContainerBase::create_tuple(Glib::Variant<Glib::ustring>::create(text)),
        applicationId, kDeliverTimeoutMs, Gio::DBus::CallFlags::NO_AUTO_START);
  } catch (const Glib::Error& e) {
    GError* raw = const_cast<GError*>(e.gobj());
    if (raw && (g_error_matches(raw, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                g_error_matches(raw, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))) {
      fail("Nimbaro is not running; start it, then deliver the notification again");
      return 1;
    }
    std::string message = e.what();
    if (raw) {
      // The remote error name is kept apart so that NotShown can be recognised. The message comes
      // from a copy with the "GDBus.Error:<name>: " prefix stripped, so only the service's own
      // text remains.
      std::unique_ptr<char, void (*)(void*)> remoteName(g_dbus_error_get_remote_error(raw), g_free);
      GError* copy = g_error_copy(raw);
      g_dbus_error_strip_remote_error(copy);
      message = copy->message ? copy->message : message;
      // InvalidArgs is how the service answers a refused payload, so status 2 matches the local
      // check above.
      const bool refused = g_error_matches(raw, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS);
      g_error_free(copy);
      if (refused) {
        fail("Nimbaro refused the notification payload " + text::replacingIllFormedUTF8(path) +
             ": " + message);
        return 2;
      }
      // Only the application's own NotShown error means the payload arrived, and its reason
      // follows the "not shown: " prefix that the service added.
      if (remoteName && remoteName.get() == notShownError(applicationId)) {
        const std::string prefix = "not shown: ";
        if (message.starts_with(prefix)) message.erase(0, prefix.size());
        fail("Nimbaro did not show the notification: " + message);
        return 3;
      }
    }
    // Anything else, a timeout included, counts as not delivered.
    fail("cannot deliver the notification: " + message);
    return 1;
  }
  std::printf("nimbaro: notification delivered and shown\n");
  return 0;
}

}  // namespace nb
