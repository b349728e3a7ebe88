#include "platform/search/KRunnerRunner.hpp"

#include <gio/gio.h>

#include <stdexcept>
#include <vector>

#include "platform/foundation/Text.hpp"
#include "platform/search/SearchVariants.hpp"
#include "platform/search/SearchableIndex.hpp"

namespace nb {

namespace {

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.krunner1">
    <method name="Actions">
      <arg type="a(sss)" name="matches" direction="out"/>
    </method>
    <method name="Match">
      <arg type="s" name="query" direction="in"/>
      <arg type="a(sssida{sv})" name="matches" direction="out"/>
    </method>
    <method name="Run">
      <arg type="s" name="matchId" direction="in"/>
      <arg type="s" name="actionId" direction="in"/>
    </method>
    <method name="Teardown"/>
  </interface>
</node>)xml";

// The runner's match kinds: a result whose title begins with the ticker typed is exact.
constexpr int kExactMatch = 100;
constexpr int kPossibleMatch = 20;

}  // namespace

KRunnerRunner::KRunnerRunner(GDBusConnection* connection, std::string objectPath,
                             SearchableIndex& index, SearchActivation activation,
                             std::string fallbackIconName)
    : connection_(connection),
      objectPath_(std::move(objectPath)),
      index_(index),
      activation_(std::move(activation)),
      fallbackIconName_(std::move(fallbackIconName)) {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {
      reinterpret_cast<GDBusInterfaceMethodCallFunc>(&handleMethodCall), nullptr, nullptr, {}};
  GError* error = nullptr;
  registration_ = g_dbus_connection_register_object(connection_, objectPath_.c_str(),
                                                    node->interfaces[0], &vtable, this, nullptr,
                                                    &error);
  if (!registration_) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error("runner not registered: " + message);
  }
  g_object_ref(connection_);
}

KRunnerRunner::~KRunnerRunner() {
  g_dbus_connection_unregister_object(connection_, registration_);
  g_object_unref(connection_);
}

void KRunnerRunner::handleMethodCall(GDBusConnection*, const char*, const char*, const char*,
                                     const char* method, GVariant* parameters,
                                     GDBusMethodInvocation* invocation, void* data) {
  auto* self = static_cast<KRunnerRunner*>(data);
  const std::string name = method;
  if (name == "Actions") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(sss))", nullptr));
  } else if (name == "Match") {
    const char* query = nullptr;
    g_variant_get_child(parameters, 0, "&s", &query);
    const std::vector<std::string> terms = searchvariant::terms(query ? query : "");
    const std::string first = terms.empty() ? "" : text::lowercased(terms.front());
    GVariantBuilder matches;
    g_variant_builder_init(&matches, G_VARIANT_TYPE("a(sssida{sv})"));
    for (const SearchableItem& item : self->index_.search(terms, Date::now())) {
      const bool exact = terms.size() == 1 && item.relatedUniqueIdentifier &&
                         text::lowercased(*item.relatedUniqueIdentifier) == first;
      GVariantBuilder properties;
      g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&properties, "{sv}", "subtext",
                            g_variant_new_string(item.contentDescription.c_str()));
      const std::string icon = item.iconName.value_or(self->fallbackIconName_);
      g_variant_builder_add(&matches, "(sssida{sv})", item.uniqueIdentifier.c_str(),
                            item.title.c_str(), icon.c_str(), exact ? kExactMatch : kPossibleMatch,
                            exact ? 1.0 : 0.7, &properties);
    }
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(@a(sssida{sv}))",
                                                        g_variant_builder_end(&matches)));
  } else if (name == "Run") {
    const char* id = nullptr;
    g_variant_get_child(parameters, 0, "&s", &id);
    const std::string identifier = id ? id : "";
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (self->activation_.activateResult) self->activation_.activateResult(identifier);
  } else if (name == "Teardown") {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
  }
}

}  // namespace nb
