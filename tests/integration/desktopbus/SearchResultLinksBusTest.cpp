// A result chosen in the desktop's search opens that ticker's page, and only that: the result's
// identifier comes from another program on the bus, through GNOME Shell's ActivateResult and
// KRunner's Run, and travels on as the application continues the search activity.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BusTestSupport.hpp"
#include "Nimbaro/menubar/SpotlightIndexer.hpp"
#include "Nimbaro/shell/AppDelegate.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/log/Logger.hpp"
#include "platform/search/GnomeShellSearchProvider.hpp"
#include "platform/search/KRunnerRunner.hpp"
#include "platform/search/SearchableIndex.hpp"

namespace nb {
namespace {

// One parameter row: the identifier another program sends, and the single URL both interfaces must
// open for it, or no value when the identifier must be refused and nothing opened at all.
struct ChosenResult {
  const char* name;
  const char* identifier;
  std::optional<std::string> opens;  // none: nothing opens
};

// Lets gtest name a failing case by its short name instead of printing the struct's raw bytes.
void PrintTo(const ChosenResult& c, std::ostream* os) {
  *os << c.name;
}

class SearchResultLinksBusTest : public test::PrivateBusTest,
                                 public testing::WithParamInterface<ChosenResult> {
 protected:
  // Wires the path under test: either bus interface hands the chosen result to the activation,
  // which calls continueUserActivity on the delegate, which gets the ticker through
  // tickerFromActivity and passes a URL to openURL.
  SearchResultLinksBusTest() {
    // The static counter gives each parameter case its own defaults suite, e.g.
    // nb.test.searchlinks.1 then .2, so nothing indexed by one case is seen by the next.
    static int counter = 0;
    index = std::make_unique<SearchableIndex>(
        DefaultsSuite::open("nb.test.searchlinks." + std::to_string(++counter)));
    AppDelegate::Environment e;
    // Recording instead of opening lets choose() compare exactly what was opened; returning true
    // reports the open as done.
    e.openURL = [this](const URL& url) {
      opened.push_back(url.absoluteString());
      return true;
    };
    e.tickerFromActivity = [](const UserActivity& a) { return SpotlightIndexer::ticker(a); };
    delegate = std::make_shared<AppDelegate>(std::move(e));

    // Both interfaces are exported on this connection, and its unique name, kept in `service`, is
    // where the peer sends its calls.
    connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    const SearchActivation activation = SearchActivation::continuingActivities(
        [this](const UserActivity& activity) { delegate->continueUserActivity(activity); },
        nullptr);
    // Both interfaces share one index and one activation, so every case runs the same path through
    // two D-Bus entry points.
    gnome = std::make_unique<GnomeShellSearchProvider>(connection, "/app/links/SearchProvider",
                                                       *index, activation, "app.icon");
    krunner = std::make_unique<KRunnerRunner>(connection, "/app/links/KRunner", *index, activation,
                                              "app.icon");
    service = g_dbus_connection_get_unique_name(connection);
  }
  // The two interfaces are released before the connection they were given is unreferenced, so
  // neither outlives it.
  ~SearchResultLinksBusTest() override {
    gnome.reset();
    krunner.reset();
    g_object_unref(connection);
  }

  // Calls `method` and gives what the activation opened.
  std::vector<std::string> choose(const char* path, const char* interface, const char* method,
                                  GVariant* parameters) {
    // Cleared first so the returned vector holds only what this one call opened.
    opened.clear();
    std::string error;
    // A failed call leaves reply null and its reason in `error`, which the expectation prints.
    GVariant* reply = peer.call(service, path, interface, method, parameters, &error);
    EXPECT_TRUE(reply) << error;
    if (reply) g_variant_unref(reply);
    return opened;
  }

  // Declared before the objects that use it, so the executor is installed first and destroyed
  // last.
  ManualExecutor executor;
  ScopedMainExecutor installed{executor};
  // Collects log lines so a refused identifier's message can be counted.
  LogCapture log;
  std::unique_ptr<SearchableIndex> index;
  std::shared_ptr<AppDelegate> delegate;
  GDBusConnection* connection = nullptr;
  std::string service;
  std::unique_ptr<GnomeShellSearchProvider> gnome;
  std::unique_ptr<KRunnerRunner> krunner;
  test::BusPeer peer;
  std::vector<std::string> opened;
};

TEST_P(SearchResultLinksBusTest, BothInterfacesOpenOnlyTheTickersPage) {
  const ChosenResult& c = GetParam();
  // For a refused case the expected vector is empty, so opening any page, even the right ticker's,
  // fails the test.
  const std::vector<std::string> expected =
      c.opens ? std::vector<std::string>{*c.opens} : std::vector<std::string>{};

  // ActivateResult takes (s as u): the result identifier, the search terms and a timestamp; one
  // term "x" and timestamp 0 are sent.
  GVariantBuilder terms;
  g_variant_builder_init(&terms, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&terms, "s", "x");
  EXPECT_EQ(
      choose("/app/links/SearchProvider", GnomeShellSearchProvider::interfaceName, "ActivateResult",
             g_variant_new("(s@asu)", c.identifier, g_variant_builder_end(&terms), 0u)),
      expected)
      << "GNOME Shell's ActivateResult";
  // KRunner's Run takes (ss): the match identifier and an action identifier, here empty.
  EXPECT_EQ(choose("/app/links/KRunner", KRunnerRunner::interfaceName, "Run",
                   g_variant_new("(ss)", c.identifier, "")),
            expected)
      << "KRunner's Run";
  // One refusal is logged per interface, hence two for a refused identifier.
  if (!c.opens) {
    EXPECT_EQ(log.countContaining("search result refused"), 2u);
  }
}

// Dots, dashes and an equals sign stay part of the ticker, while any &, # or percent escape makes
// the identifier refused; the last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Identifiers, SearchResultLinksBusTest,
    testing::Values(ChosenResult{"Ticker", "nb.ticker.NVDA", "nimbaro://stock-detail?ticker=NVDA"},
                    ChosenResult{"TickerWithADotAndADash", "nb.ticker.BRK.B-X",
                                 "nimbaro://stock-detail?ticker=BRK.B-X"},
                    ChosenResult{"QueryItemsAndAFragment", "nb.ticker.X&a=b#f", std::nullopt},
                    ChosenResult{"ASecondTicker", "nb.ticker.X&ticker=Y", std::nullopt},
                    ChosenResult{"AFragment", "nb.ticker.X#f", std::nullopt},
                    ChosenResult{"AnEqualsSignInTheTicker", "nb.ticker.EURUSD=X",
                                 "nimbaro://stock-detail?ticker=EURUSD=X"},
                    ChosenResult{"AnEscapeThatIsNotTheTicker", "nb.ticker.X%26a=b", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace nb
