/*
 * Answers KRunner's calls from the index through the SearchBusObject base, dispatching on the
 * method name. Match splits the typed query into terms and searches the index. It rates each
 * result as exact or possible by comparing the item's related identifier with the single typed
 * term. Actions reports no actions, Run activates a result through the base, and Teardown only
 * replies.
 */
#include "platform/search/KRunnerRunner.hpp"

#include <gio/gio.h>

#include <vector>

#include "platform/foundation/Text.hpp"
#include "platform/search/SearchVariants.hpp"
#include "platform/search/SearchableIndex.hpp"

namespace nb {

namespace {

constexpr const char* kMethods = R"xml(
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
)xml";

// The runner's match kinds: a result whose title begins with the ticker typed is exact.
constexpr int kExactMatch = 100;
// Each kind goes with a relevance in Match: 1.0 for an exact match, 0.7 for a possible one.
constexpr int kPossibleMatch = 20;

}  // namespace

KRunnerRunner::KRunnerRunner(GDBusConnection* connection, std::string objectPath,
                             SearchableIndex& index, SearchActivation activation,
                             std::string fallbackIconName)
    : SearchBusObject(connection, std::move(objectPath), interfaceName, kMethods, "runner", index,
                      std::move(activation), std::move(fallbackIconName)) {}

void KRunnerRunner::handleMethodCall(const std::string& name, GVariant* parameters,
                                     GDBusMethodInvocation* invocation) {
  if (name == "Actions") {
    // An empty array: the runner offers no extra actions on its matches.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(sss))", nullptr));
  } else if (name == "Match") {
    const char* query = nullptr;
    // "&s" borrows the string from `parameters` without copying, so `query` is valid only while
    // `parameters` is.
    g_variant_get_child(parameters, 0, "&s", &query);
    // For example, "  aapl  inc" gives the terms "aapl" and "inc"; a query of only white space
    // gives none, and so no matches.
    const std::vector<std::string> terms = searchvariant::terms(query ? query : "");
    const std::string first = terms.empty() ? "" : text::foldedForSearch(terms.front());
    GVariantBuilder matches;
    g_variant_builder_init(&matches, G_VARIANT_TYPE("a(sssida{sv})"));
    for (const SearchableItem& item : index_.search(terms, Date::now())) {
      // Exact needs exactly one term whose folded form equals the folded related identifier. For
      // example, "aapl" against related "AAPL" is exact; "aap" or "aapl inc" is only possible.
      const bool exact = terms.size() == 1 && item.relatedUniqueIdentifier &&
                         text::foldedForSearch(*item.relatedUniqueIdentifier) == first;
      GVariantBuilder properties;
      g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&properties, "{sv}", "subtext",
                            g_variant_new_string(item.contentDescription.c_str()));
      const std::string icon = item.iconName.value_or(fallbackIconName_);
      // The properties builder is passed for the a{sv} field and is ended there, so it is not
      // ended by hand.
      g_variant_builder_add(&matches, "(sssida{sv})", item.uniqueIdentifier.c_str(),
                            item.title.c_str(), icon.c_str(), exact ? kExactMatch : kPossibleMatch,
                            exact ? 1.0 : 0.7, &properties);
    }
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@a(sssida{sv}))", g_variant_builder_end(&matches)));
  } else if (name == "Run") {
    activateResult(parameters, invocation);
  } else if (name == "Teardown") {
    // There is nothing held between calls to release, so Teardown only sends the empty reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    rejectUnknownMethod(invocation, name);
  }
}

}  // namespace nb
