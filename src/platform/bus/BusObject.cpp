/*
 * Exports one D-Bus object using the first interface of parsed introspection XML. Static
 * trampolines get the object back as user data and call the stored functions. The constructor
 * releases what it built and throws on failure; the destructor unregisters, frees the node info
 * and drops the connection reference.
 */
#include "platform/bus/BusObject.hpp"

#include <gio/gio.h>

#include <stdexcept>
#include <utility>

namespace nb {

BusObject::BusObject(GDBusConnection* connection, std::string objectPath,
                     const char* introspectionXml, const std::string& what, MethodCall methodCall,
                     PropertyRead propertyRead)
    : connection_(connection),
      objectPath_(std::move(objectPath)),
      methodCall_(std::move(methodCall)),
      propertyRead_(std::move(propertyRead)) {
  static const GDBusInterfaceVTable withProperties = {
      &methodCallTrampoline, &propertyReadTrampoline, nullptr, {}};
  // The property-write slot is null in both tables, so writes never reach this object.
  static const GDBusInterfaceVTable methodsOnly = {&methodCallTrampoline, nullptr, nullptr, {}};
  GError* error = nullptr;
  node_ = g_dbus_node_info_new_for_xml(introspectionXml, &error);
  if (node_ && node_->interfaces && node_->interfaces[0]) {
    registration_ = g_dbus_connection_register_object(
        connection_, objectPath_.c_str(), node_->interfaces[0],
        propertyRead_ ? &withProperties : &methodsOnly, this, nullptr, &error);
  }
  // When the XML parses but holds no interface, error stays null and the message reads "unknown
  // error".
  if (!registration_) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    if (node_) g_dbus_node_info_unref(node_);
    throw std::runtime_error(what + " not registered: " + message);
  }
  // The reference is taken only after registration succeeds, so the throwing path has none to
  // drop.
  g_object_ref(connection_);
}

BusObject::~BusObject() {
  g_dbus_connection_unregister_object(connection_, registration_);
  g_dbus_node_info_unref(node_);
  g_object_unref(connection_);
}

void BusObject::emitSignal(const char* signal, GVariant* parameters) const {
  // The interface name comes from the parsed node, so signals carry the same interface that was
  // registered.
  g_dbus_connection_emit_signal(connection_, nullptr, objectPath_.c_str(),
                                node_->interfaces[0]->name, signal, parameters, nullptr);
}

void BusObject::methodCallTrampoline(GDBusConnection*, const char*, const char*, const char*,
                                     const char* method, GVariant* parameters,
                                     GDBusMethodInvocation* invocation, void* self) {
  static_cast<BusObject*>(self)->methodCall_(method, parameters, invocation);
}

GVariant* BusObject::propertyReadTrampoline(GDBusConnection*, const char*, const char*, const char*,
                                            const char* property, GError** error, void* self) {
  return static_cast<BusObject*>(self)->propertyRead_(property, error);
}

}  // namespace nb
