/*
 * Exports one search interface at an object path through BusObject. The given method XML is
 * wrapped in node and interface elements, and every incoming call goes through one lambda to the
 * subclass's handleMethodCall. Two helpers are shared by the interfaces: reply then activate, and
 * the unknown-method error.
 */
#include "platform/search/SearchBusObject.hpp"

#include <gio/gio.h>

#include <utility>

namespace nb {

SearchBusObject::SearchBusObject(GDBusConnection* connection, std::string objectPath,
                                 const char* interfaceName, const char* methodsXml,
                                 const std::string& what, SearchableIndex& index,
                                 SearchActivation activation, std::string fallbackIconName)
    : index_(index),
      activation_(std::move(activation)),
      fallbackIconName_(std::move(fallbackIconName)),
      object_(connection, std::move(objectPath),
              (std::string("<node><interface name=\"") + interfaceName + "\">" + methodsXml +
               "</interface></node>")
                  .c_str(),
              what,
              [this](const std::string& method, GVariant* parameters,
                     GDBusMethodInvocation* invocation) {
                // A search counts as use: a process the bus started for searches without a
                // window waits its idle time again from here (GApplication's inactivity
                // timeout) before it quits.
                if (GApplication* app = g_application_get_default()) {
                  g_application_hold(app);
                  g_application_release(app);
                }
                handleMethodCall(method, parameters, invocation);
              }) {}

void SearchBusObject::activateResult(GVariant* parameters,
                                     GDBusMethodInvocation* invocation) const {
  const char* id = nullptr;
  g_variant_get_child(parameters, 0, "&s", &id);
  // A null string from the variant becomes an empty identifier, and activateResult is still called
  // with it.
  const std::string identifier = id ? id : "";
  // The reply is sent first, so the desktop has its answer even if the activation takes long or
  // throws.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  if (activation_.activateResult) activation_.activateResult(identifier);
}

void SearchBusObject::rejectUnknownMethod(GDBusMethodInvocation* invocation,
                                          const std::string& method) {
  // For example, a call of "Foo" gets the message "no method Foo".
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                        "no method %s", method.c_str());
}

}  // namespace nb
