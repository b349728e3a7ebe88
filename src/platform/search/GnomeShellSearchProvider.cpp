/*
 * Answers GNOME Shell's search-provider calls from the index. The base SearchBusObject exports the
 * interface built from kMethods and passes each call to handleMethodCall, which dispatches on the
 * method name. An initial search returns the identifiers of the matching items, ordered by title.
 * A subsearch narrows an earlier list. GetResultMetas turns identifiers into name, description and
 * icon dictionaries. Activation and launch requests are handed to SearchActivation after the
 * reply. Every lookup reads the index at the time of the call, so items that expired or were
 * removed in between drop out.
 */
#include "platform/search/GnomeShellSearchProvider.hpp"

#include <gio/gio.h>

#include <vector>

#include "platform/search/SearchVariants.hpp"
#include "platform/search/SearchableIndex.hpp"

namespace nb {

namespace {

// Only the method elements; SearchBusObject wraps them in the node and interface elements named
// after interfaceName.
constexpr const char* kMethods = R"xml(
    <method name="GetInitialResultSet">
      <arg type="as" name="terms" direction="in"/>
      <arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetSubsearchResultSet">
      <arg type="as" name="previous_results" direction="in"/>
      <arg type="as" name="terms" direction="in"/>
      <arg type="as" name="results" direction="out"/>
    </method>
    <method name="GetResultMetas">
      <arg type="as" name="identifiers" direction="in"/>
      <arg type="aa{sv}" name="metas" direction="out"/>
    </method>
    <method name="ActivateResult">
      <arg type="s" name="identifier" direction="in"/>
      <arg type="as" name="terms" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="LaunchSearch">
      <arg type="as" name="terms" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
)xml";

// Packs the identifiers into a floating "as" value, which the "(@as)" format of g_variant_new then
// takes over; an empty vector gives an empty array.
GVariant* identifiers(const std::vector<std::string>& ids) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
  for (const std::string& id : ids) g_variant_builder_add(&b, "s", id.c_str());
  return g_variant_builder_end(&b);
}

}  // namespace

GnomeShellSearchProvider::GnomeShellSearchProvider(GDBusConnection* connection,
                                                   std::string objectPath, SearchableIndex& index,
                                                   SearchActivation activation,
                                                   std::string fallbackIconName)
    : SearchBusObject(connection, std::move(objectPath), interfaceName, kMethods, "search provider",
                      index, std::move(activation), std::move(fallbackIconName)) {}

void GnomeShellSearchProvider::handleMethodCall(const std::string& name, GVariant* parameters,
                                                GDBusMethodInvocation* invocation) {
  // One clock reading per call, so every item in one reply is judged expired against the same
  // instant.
  const Date now = Date::now();
  if (name == "GetInitialResultSet") {
    // strings() takes over the reference that g_variant_get_child_value returns and releases it.
    std::vector<std::string> terms =
        searchvariant::strings(g_variant_get_child_value(parameters, 0));
    std::vector<std::string> ids;
    // An empty term list yields no results, since matches rejects it.
    for (const SearchableItem& item : index_.search(terms, now)) {
      ids.push_back(item.uniqueIdentifier);
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@as)", identifiers(ids)));
  } else if (name == "GetSubsearchResultSet") {
    std::vector<std::string> previous =
        searchvariant::strings(g_variant_get_child_value(parameters, 0));
    std::vector<std::string> terms =
        searchvariant::strings(g_variant_get_child_value(parameters, 1));
    // refine keeps the order of `previous` and drops identifiers that have expired, were removed
    // or no longer match the longer terms.
    std::vector<std::string> ids = index_.refine(previous, terms, now);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@as)", identifiers(ids)));
  } else if (name == "GetResultMetas") {
    std::vector<std::string> ids = searchvariant::strings(g_variant_get_child_value(parameters, 0));
    GVariantBuilder metas;
    g_variant_builder_init(&metas, G_VARIANT_TYPE("aa{sv}"));
    for (const std::string& id : ids) {
      // Identifiers the index no longer holds are skipped, so the metas array can be shorter than
      // the identifiers asked for.
      std::optional<SearchableItem> item = index_.item(id, now);
      if (!item) continue;
      GVariantBuilder meta;
      g_variant_builder_init(&meta, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&meta, "{sv}", "id", g_variant_new_string(id.c_str()));
      g_variant_builder_add(&meta, "{sv}", "name", g_variant_new_string(item->title.c_str()));
      g_variant_builder_add(&meta, "{sv}", "description",
                            g_variant_new_string(item->contentDescription.c_str()));
      // An item without its own icon name gets the fallback; "gicon" carries the icon name as a
      // plain string.
      const std::string icon = item->iconName.value_or(fallbackIconName_);
      g_variant_builder_add(&meta, "{sv}", "gicon", g_variant_new_string(icon.c_str()));
      g_variant_builder_add_value(&metas, g_variant_builder_end(&meta));
    }
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@aa{sv})", g_variant_builder_end(&metas)));
  } else if (name == "ActivateResult") {
    activateResult(parameters, invocation);
  } else if (name == "LaunchSearch") {
    std::vector<std::string> terms =
        searchvariant::strings(g_variant_get_child_value(parameters, 0));
    // The empty reply goes out before launchSearch runs, so the shell does not wait on the
    // application.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (activation_.launchSearch) activation_.launchSearch(terms);
  } else {
    // Any other name is answered with G_DBUS_ERROR_UNKNOWN_METHOD.
    rejectUnknownMethod(invocation, name);
  }
}

}  // namespace nb
