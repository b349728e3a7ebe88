// The desktop's search asking the application over the bus: GNOME Shell's provider and KDE's
// runner answer from the index and hand chosen results to the activation.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "BusTestSupport.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/search/GnomeShellSearchProvider.hpp"
#include "platform/search/KRunnerRunner.hpp"
#include "platform/search/SearchVariants.hpp"
#include "platform/search/SearchableIndex.hpp"

namespace nb {
namespace {

// Each test indexes two tickers in a fresh defaults suite. GNOME Shell and KRunner search objects
// are registered on the suite's private session bus, and a separate BusPeer connection calls them
// as the desktop would.
class SearchProvidersBusTest : public test::PrivateBusTest {
 protected:
  SearchProvidersBusTest() {
    // The counter gives every test its own suite name, so items indexed by an earlier test never
    // show up.
    static int counter = 0;
    index = std::make_unique<SearchableIndex>(
        DefaultsSuite::open("nb.test.searchbus." + std::to_string(++counter)));
    SearchableItem nvda;
    nvda.uniqueIdentifier = "nb.ticker.NVDA";
    nvda.domainIdentifier = "d";
    nvda.title = "NVDA — NVIDIA Corp.";
    nvda.contentDescription = "Signal: STRONG BUY · $131.26 · +3.87% · Watchlist";
    nvda.keywords = {"NVDA", "NVIDIA Corp.", "nimbaro", "signal", "stock", "STRONG BUY"};
    nvda.relatedUniqueIdentifier = "NVDA";
    // The AAPL item starts as a copy of NVDA, so it shares NVDA's domain and description. Only its
    // id, title, keywords and related id differ.
    SearchableItem aapl = nvda;
    aapl.uniqueIdentifier = "nb.ticker.AAPL";
    aapl.title = "AAPL — Apple Inc.";
    // Both items share the keyword "nimbaro", so that term matches both, while "apple" matches
    // only this one.
    aapl.keywords = {"AAPL", "Apple Inc.", "nimbaro"};
    aapl.relatedUniqueIdentifier = "AAPL";
    index->indexSearchableItems({nvda, aapl});

    connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    SearchActivation activation;
    // The activation callbacks only record what they receive, so tests can check which ids and
    // terms reached them.
    activation.activateResult = [this](const std::string& id) { activated.push_back(id); };
    activation.launchSearch = [this](const std::vector<std::string>& t) { launched = t; };
    gnome = std::make_unique<GnomeShellSearchProvider>(connection, "/app/test/SearchProvider",
                                                       *index, activation, "app.icon");
    krunner = std::make_unique<KRunnerRunner>(connection, "/app/test/KRunner", *index, activation,
                                              "app.icon");
    // The peer addresses the objects by this connection's unique name.
    service = g_dbus_connection_get_unique_name(connection);
  }
  ~SearchProvidersBusTest() override {
    // The providers are destroyed before the connection is unreffed, so they unregister while it
    // is still alive.
    gnome.reset();
    krunner.reset();
    g_object_unref(connection);
  }

  // The builder returns a floating "as" variant. A "@as" slot in g_variant_new takes ownership of
  // it.
  GVariant* terms(std::initializer_list<const char*> list) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    for (const char* t : list) g_variant_builder_add(&b, "s", t);
    return g_variant_builder_end(&b);
  }
  // A failed call yields the single entry "<failed>", so a comparison fails visibly instead of
  // dereferencing null. The reply is unreffed here.
  std::vector<std::string> ids(GVariant* reply) {
    if (!reply) return {"<failed>"};
    auto out = searchvariant::strings(g_variant_get_child_value(reply, 0));
    g_variant_unref(reply);
    return out;
  }
  GVariant* callGnome(const char* method, GVariant* parameters) {
    return peer.call(service, "/app/test/SearchProvider", GnomeShellSearchProvider::interfaceName,
                     method, parameters);
  }

  std::unique_ptr<SearchableIndex> index;
  GDBusConnection* connection = nullptr;
  std::string service;
  std::unique_ptr<GnomeShellSearchProvider> gnome;
  std::unique_ptr<KRunnerRunner> krunner;
  test::BusPeer peer;
  std::vector<std::string> activated;
  std::vector<std::string> launched;
};

TEST_F(SearchProvidersBusTest, GnomeShellFindsDescribesAndActivatesTickers) {
  // The lowercase term "nvda" finds only the NVDA item.
  EXPECT_EQ(ids(callGnome("GetInitialResultSet", g_variant_new("(@as)", terms({"nvda"})))),
            (std::vector<std::string>{"nb.ticker.NVDA"}));
  // The shared keyword returns both items, AAPL first.
  EXPECT_EQ(ids(callGnome("GetInitialResultSet", g_variant_new("(@as)", terms({"nimbaro"})))),
            (std::vector<std::string>{"nb.ticker.AAPL", "nb.ticker.NVDA"}));
  EXPECT_EQ(ids(callGnome("GetInitialResultSet", g_variant_new("(@as)", terms({"zzz"})))),
            (std::vector<std::string>{}));
  // A subsearch keeps only the earlier results that match the new terms: of AAPL and NVDA, only
  // AAPL matches "apple".
  EXPECT_EQ(ids(callGnome("GetSubsearchResultSet",
                          g_variant_new("(@as@as)", terms({"nb.ticker.AAPL", "nb.ticker.NVDA"}),
                                        terms({"apple"})))),
            (std::vector<std::string>{"nb.ticker.AAPL"}));

  // "nb.ticker.GONE" is not indexed, so it gets no meta and the list holds only one entry.
  GVariant* metas = callGnome("GetResultMetas",
                              g_variant_new("(@as)", terms({"nb.ticker.NVDA", "nb.ticker.GONE"})));
  ASSERT_TRUE(metas);
  GVariant* list = g_variant_get_child_value(metas, 0);
  ASSERT_EQ(g_variant_n_children(list), 1u);
  GVariant* meta = g_variant_get_child_value(list, 0);
  GVariantDict dict;
  g_variant_dict_init(&dict, meta);
  const char* s = nullptr;
  // The "&s" format borrows a pointer into the dict's value instead of copying. It is read before
  // the dict is cleared.
  ASSERT_TRUE(g_variant_dict_lookup(&dict, "name", "&s", &s));
  EXPECT_STREQ(s, "NVDA — NVIDIA Corp.");
  ASSERT_TRUE(g_variant_dict_lookup(&dict, "description", "&s", &s));
  EXPECT_STREQ(s, "Signal: STRONG BUY · $131.26 · +3.87% · Watchlist");
  ASSERT_TRUE(g_variant_dict_lookup(&dict, "gicon", "&s", &s));
  EXPECT_STREQ(s, "app.icon");
  g_variant_dict_clear(&dict);
  g_variant_unref(meta);
  g_variant_unref(list);
  g_variant_unref(metas);

  // The arguments are the result id, the terms and a timestamp of 0.
  GVariant* r =
      callGnome("ActivateResult", g_variant_new("(s@asu)", "nb.ticker.NVDA", terms({"nvda"}), 0u));
  ASSERT_TRUE(r);
  g_variant_unref(r);
  EXPECT_EQ(activated, (std::vector<std::string>{"nb.ticker.NVDA"}));
  // LaunchSearch hands the terms to launchSearch unchanged.
  r = callGnome("LaunchSearch", g_variant_new("(@asu)", terms({"nv"}), 0u));
  ASSERT_TRUE(r);
  g_variant_unref(r);
  EXPECT_EQ(launched, (std::vector<std::string>{"nv"}));
}

TEST_F(SearchProvidersBusTest, KRunnerMatchesAndRunsTickers) {
  GVariant* reply = peer.call(service, "/app/test/KRunner", KRunnerRunner::interfaceName, "Match",
                              g_variant_new("(s)", "nvda"));
  ASSERT_TRUE(reply);
  GVariant* matches = g_variant_get_child_value(reply, 0);
  ASSERT_EQ(g_variant_n_children(matches), 1u);
  const char *id, *text, *icon;
  gint32 type = 0;
  gdouble relevance = 0;
  GVariant* properties = nullptr;
  // Each match is a tuple of id, text, icon, type, relevance and a property dictionary. The
  // dictionary is a new reference and is unreffed below.
  g_variant_get_child(matches, 0, "(&s&s&sid@a{sv})", &id, &text, &icon, &type, &relevance,
                      &properties);
  EXPECT_STREQ(id, "nb.ticker.NVDA");
  EXPECT_STREQ(text, "NVDA — NVIDIA Corp.");
  EXPECT_STREQ(icon, "app.icon");
  EXPECT_EQ(type, 100);  // the ticker itself: an exact match
  EXPECT_DOUBLE_EQ(relevance, 1.0);
  g_variant_unref(properties);
  g_variant_unref(matches);
  g_variant_unref(reply);

  // A query of only spaces gives an empty match list rather than an error.
  reply = peer.call(service, "/app/test/KRunner", KRunnerRunner::interfaceName, "Match",
                    g_variant_new("(s)", "  "));
  ASSERT_TRUE(reply);
  GVariant* none = g_variant_get_child_value(reply, 0);
  EXPECT_EQ(g_variant_n_children(none), 0u);
  g_variant_unref(none);
  g_variant_unref(reply);

  // An empty action id still runs the match, sending the id to activateResult.
  reply = peer.call(service, "/app/test/KRunner", KRunnerRunner::interfaceName, "Run",
                    g_variant_new("(ss)", "nb.ticker.AAPL", ""));
  ASSERT_TRUE(reply);
  g_variant_unref(reply);
  EXPECT_EQ(activated, (std::vector<std::string>{"nb.ticker.AAPL"}));
}

TEST_F(SearchProvidersBusTest, TakenPathIsRefusedAndTheObjectLeavesTheBusWithItsOwner) {
  try {
    // A second registration at a path already in use must throw instead of replacing the first
    // runner.
    KRunnerRunner second(connection, "/app/test/KRunner", *index, {}, "app.icon");
    ADD_FAILURE() << "a second runner was registered at a taken path";
  } catch (const std::runtime_error& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("runner not registered: ")) << e.what();
  }
  // The refused one took nothing away from the first.
  std::string error;
  // Teardown still reaches the first runner, which shows the failed construction left its
  // registration in place.
  GVariant* reply = peer.call(service, "/app/test/KRunner", KRunnerRunner::interfaceName,
                              "Teardown", nullptr, &error);
  ASSERT_TRUE(reply) << error;
  g_variant_unref(reply);

  // A method the interface lacks comes back as a D-Bus UnknownMethod error.
  reply = peer.call(service, "/app/test/KRunner", KRunnerRunner::interfaceName, "Unknown", nullptr,
                    &error);
  EXPECT_FALSE(reply);
  EXPECT_NE(error.find("UnknownMethod"), std::string::npos) << error;

  // Destroying the provider removes its object from the bus, so the next call gets no reply.
  gnome.reset();
  EXPECT_FALSE(callGnome("GetInitialResultSet", g_variant_new("(@as)", terms({"nvda"}))));
  // After that removal the same path is free again, and a new provider there answers as the first
  // one did.
  GnomeShellSearchProvider again(connection, "/app/test/SearchProvider", *index, {}, "app.icon");
  EXPECT_EQ(again.objectPath(), "/app/test/SearchProvider");
  EXPECT_EQ(ids(callGnome("GetInitialResultSet", g_variant_new("(@as)", terms({"nvda"})))),
            (std::vector<std::string>{"nb.ticker.NVDA"}));
}

}  // namespace
}  // namespace nb
