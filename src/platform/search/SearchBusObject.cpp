#include "platform/search/SearchBusObject.hpp"

#include <gio/gio.h>

#include <stdexcept>

namespace nb {

SearchBusObject::SearchBusObject(GDBusConnection* connection, std::string objectPath,
                                 const char* interfaceName, const char* methodsXml,
                                 const std::string& what, SearchableIndex& index,
                                 SearchActivation activation, std::string fallbackIconName)
    : index_(index),
      activation_(std::move(activation)),
      fallbackIconName_(std::move(fallbackIconName)),
      connection_(connection),
      objectPath_(std::move(objectPath)) {
  static const GDBusInterfaceVTable vtable = {
      reinterpret_cast<GDBusInterfaceMethodCallFunc>(&dispatch), nullptr, nullptr, {}};
  GError* error = nullptr;
  const std::string introspection = std::string("<node><interface name=\"") + interfaceName +
                                    "\">" + methodsXml + "</interface></node>";
  node_ = g_dbus_node_info_new_for_xml(introspection.c_str(), &error);
  if (node_ && node_->interfaces && node_->interfaces[0]) {
    registration_ = g_dbus_connection_register_object(
        connection_, objectPath_.c_str(), node_->interfaces[0], &vtable, this, nullptr, &error);
  }
  if (!registration_) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    if (node_) g_dbus_node_info_unref(node_);
    throw std::runtime_error(what + " not registered: " + message);
  }
  g_object_ref(connection_);
}

SearchBusObject::~SearchBusObject() {
  g_dbus_connection_unregister_object(connection_, registration_);
  g_dbus_node_info_unref(node_);
  g_object_unref(connection_);
}

void SearchBusObject::dispatch(GDBusConnection*, const char*, const char*, const char*,
                               const char* method, GVariant* parameters,
                               GDBusMethodInvocation* invocation, void* self) {
  static_cast<SearchBusObject*>(self)->handleMethodCall(method, parameters, invocation);
}

void SearchBusObject::activateResult(GVariant* parameters,
                                     GDBusMethodInvocation* invocation) const {
  const char* id = nullptr;
  g_variant_get_child(parameters, 0, "&s", &id);
  const std::string identifier = id ? id : "";
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (activation_.activateResult) activation_.activateResult(identifier);
}

void SearchBusObject::rejectUnknownMethod(GDBusMethodInvocation* invocation,
                                          const std::string& method) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                        "no method %s", method.c_str());
}

}  // namespace nb
