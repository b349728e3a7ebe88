/*
 * Tests SettingsStore, which exposes each setting as a typed Setting bound to a key in a
 * DefaultsSuite. Creating a store writes nothing, and reading converts the stored value by the
 * setting's kind. A wrong kind or an unknown raw value falls back to the default without rewriting
 * the suite. Assigning writes the value back as its kind, except for the two tickers, which only
 * publish to subscribers. The tests also fix the notification order (objectWillChange, then
 * subscribers, then the write) and the enums' case lists, raw values, titles and hashing. Each
 * test opens its own suite, so no stored value carries over.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "Nimbaro/base/SettingsStore.hpp"
#include "platform/foundation/DefaultsSuite.hpp"

namespace nb {
namespace {

using AppearanceMode = SettingsStore::AppearanceMode;
using TabBarStyle = SettingsStore::TabBarStyle;
using DefaultTab = SettingsStore::DefaultTab;

// The counter gives every suite a new name within the run, so writes made by earlier tests are
// never seen. The function throws when the suite cannot be opened.
std::shared_ptr<DefaultsSuite> freshSuite() {
  static int counter = 0;
  auto suite = DefaultsSuite::open("nb.test.settings." + std::to_string(++counter));
  if (!suite) throw std::runtime_error("cannot open a test suite");
  return suite;
}

// These overloads render a value the way defaultText and ReadCase::expected spell it. Booleans
// become true or false and integers are written in decimal. Strings are quoted, so "\"\"" means an
// empty string, and enums are written as their raw value.
std::string text(bool v) {
  return v ? "true" : "false";
}
std::string text(std::int64_t v) {
  return std::to_string(v);
}
std::string text(const std::string& v) {
  return "\"" + v + "\"";
}
std::string text(AppearanceMode v) {
  return std::string(v.rawValue());
}
std::string text(TabBarStyle v) {
  return std::string(v.rawValue());
}
std::string text(DefaultTab v) {
  return std::string(v.rawValue());
}

// Every setting with its key and how its current value reads as text.
struct Field {
  const char* key;
  std::function<std::string(const SettingsStore&)> read;
  // The text expected from a fresh suite; for example, the hotkey modifiers read as "768".
  const char* defaultText;
};

// One row for each of the 20 settings. The key nb.settings.menuBarPollSeconds is read through
// menuBarPollSecondsOverride, so a row's key and its member name do not always match.
std::vector<Field> allFields() {
  return {
      {"nb.settings.appearance", [](auto& s) { return text(s.appearance.get()); }, "auto"},
      {"nb.settings.defaultTab", [](auto& s) { return text(s.defaultTab.get()); }, "market"},
      {"nb.settings.restoreLastSession", [](auto& s) { return text(s.restoreLastSession.get()); },
       "true"},
      {"nb.settings.workspacesEnabled", [](auto& s) { return text(s.workspacesEnabled.get()); },
       "true"},
      {"nb.settings.tabBarStyle", [](auto& s) { return text(s.tabBarStyle.get()); }, "topBar"},
      {"nb.settings.menuBarEnabled", [](auto& s) { return text(s.menuBarEnabled.get()); }, "true"},
      {"nb.settings.menuBarShowSignals", [](auto& s) { return text(s.menuBarShowSignals.get()); },
       "true"},
      {"nb.settings.menuBarShowWatchlist",
       [](auto& s) { return text(s.menuBarShowWatchlist.get()); }, "true"},
      {"nb.settings.menuBarTicker", [](auto& s) { return text(s.menuBarTicker.get()); }, "\"\""},
      {"nb.settings.menuBarPollSeconds",
       [](auto& s) { return text(s.menuBarPollSecondsOverride.get()); }, "0"},
      {"nb.settings.notificationsEnabled",
       [](auto& s) { return text(s.notificationsEnabled.get()); }, "true"},
      {"nb.settings.alertsSignal", [](auto& s) { return text(s.alertsSignal.get()); }, "true"},
      {"nb.settings.alertsPrice", [](auto& s) { return text(s.alertsPrice.get()); }, "true"},
      {"nb.settings.alertsFiling", [](auto& s) { return text(s.alertsFiling.get()); }, "true"},
      {"nb.settings.alertsNews", [](auto& s) { return text(s.alertsNews.get()); }, "true"},
      {"nb.settings.alertsVolumeSpike", [](auto& s) { return text(s.alertsVolumeSpike.get()); },
       "true"},
      {"nb.settings.globalHotkeyEnabled", [](auto& s) { return text(s.globalHotkeyEnabled.get()); },
       "true"},
      {"nb.settings.globalHotkeyKeyCode", [](auto& s) { return text(s.globalHotkeyKeyCode.get()); },
       "49"},
      {"nb.settings.globalHotkeyModifiers",
       [](auto& s) { return text(s.globalHotkeyModifiers.get()); }, "768"},
      {"nb.settings.widgetTicker", [](auto& s) { return text(s.widgetTicker.get()); }, "\"\""},
  };
}

// On an empty suite every setting gives its default and every key stays absent, so defaults are
// never stored by construction or reading.
TEST(SettingsStoreTest, FreshSuiteGivesDefaultsAndCreationWritesNothing) {
  auto suite = freshSuite();
  SettingsStore store(suite);
  for (const Field& f : allFields()) {
    SCOPED_TRACE(f.key);
    EXPECT_EQ(f.read(store), f.defaultText);
    EXPECT_FALSE(suite->object(f.key).has_value());
  }
}

// The constructor throws invalid_argument when given no suite.
TEST(SettingsStoreTest, NullSuiteIsRefused) {
  EXPECT_THROW(SettingsStore(nullptr), std::invalid_argument);
}

// stored is written to the suite before the store is built; expected is the text the setting then
// reads as.
struct ReadCase {
  const char* name;
  const char* key;
  DefaultsValue stored;
  const char* expected;
};

class SettingsReadTest : public testing::TestWithParam<ReadCase> {};

// A stored value is read by the rule of its setting's kind; a wrong kind or an unknown raw value
// gives the default and stays in the suite as it was.
TEST_P(SettingsReadTest, ReadsByTheRuleOfTheKindAndRewritesNothing) {
  const ReadCase& c = GetParam();
  auto suite = freshSuite();
  suite->set(c.key, c.stored);
  SettingsStore store(suite);
  bool found = false;
  for (const Field& f : allFields()) {
    // The case's key picks the Field that reads it; found catches a key with no row in the table.
    if (std::string(f.key) != c.key) continue;
    found = true;
    EXPECT_EQ(f.read(store), c.expected);
  }
  EXPECT_TRUE(found) << "no field for " << c.key;
  // The suite must still hold exactly what the case wrote, even when the read fell back to the
  // default.
  EXPECT_EQ(suite->object(c.key), std::optional<DefaultsValue>(c.stored));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SettingsReadTest,
    testing::Values(
        ReadCase{"AppearanceDark", "nb.settings.appearance", std::string("dark"), "dark"},
        ReadCase{"AppearanceLight", "nb.settings.appearance", std::string("light"), "light"},
        ReadCase{"AppearanceCapitalised", "nb.settings.appearance", std::string("Dark"), "auto"},
        ReadCase{"AppearanceNotAString", "nb.settings.appearance", true, "auto"},
        ReadCase{"TabBarBoth", "nb.settings.tabBarStyle", std::string("both"), "both"},
        ReadCase{"TabBarSidebar", "nb.settings.tabBarStyle", std::string("sidebar"), "sidebar"},
        ReadCase{"TabBarUnknown", "nb.settings.tabBarStyle", std::string("top"), "topBar"},
        ReadCase{"DefaultTabWatchlist", "nb.settings.defaultTab", std::string("watchlist"),
                 "watchlist"},
        ReadCase{"DefaultTabCapitalised", "nb.settings.defaultTab", std::string("Watchlist"),
                 "market"},
        ReadCase{"DefaultTabCamelCase", "nb.settings.defaultTab", std::string("privateCompanies"),
                 "privateCompanies"},
        ReadCase{"BoolFalse", "nb.settings.menuBarEnabled", false, "false"},
        ReadCase{"BoolFromString", "nb.settings.menuBarEnabled", std::string("false"), "true"},
        ReadCase{"BoolFromInteger", "nb.settings.alertsNews", std::int64_t{0}, "true"},
        ReadCase{"BoolFromDate", "nb.settings.restoreLastSession", Date(0), "true"},
        ReadCase{"KeyCodeInteger", "nb.settings.globalHotkeyKeyCode", std::int64_t{36}, "36"},
        ReadCase{"KeyCodeFromString", "nb.settings.globalHotkeyKeyCode", std::string("36"), "49"},
        ReadCase{"ModifiersFromDouble", "nb.settings.globalHotkeyModifiers", 256.0, "768"},
        ReadCase{"ModifiersInteger", "nb.settings.globalHotkeyModifiers", std::int64_t{4352},
                 "4352"},
        ReadCase{"PollSecondsInteger", "nb.settings.menuBarPollSeconds", std::int64_t{60}, "60"},
        // The poll override uses the suite's integer conversion, like the platform's accessor.
        ReadCase{"PollSecondsFromString", "nb.settings.menuBarPollSeconds", std::string(" 90 "),
                 "90"},
        ReadCase{"PollSecondsFromDouble", "nb.settings.menuBarPollSeconds", 120.9, "120"},
        ReadCase{"PollSecondsFromData", "nb.settings.menuBarPollSeconds", Data{1, 2}, "0"},
        ReadCase{"TickerString", "nb.settings.menuBarTicker", std::string("NVDA"), "\"NVDA\""},
        ReadCase{"TickerFromInteger", "nb.settings.widgetTicker", std::int64_t{7}, "\"7\""},
        ReadCase{"TickerFromDate", "nb.settings.widgetTicker", Date(0), "\"\""}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

struct WriteCase {
  const char* name;
  std::function<void(SettingsStore&)> assign;
  const char* key;
  DefaultsValue expected;
};

class SettingsWriteTest : public testing::TestWithParam<WriteCase> {};

// After one assignment, through = or set, the suite holds the value as its kind: enums as their
// raw string, numbers as int64 and switches as bool.
TEST_P(SettingsWriteTest, AssignmentWritesTheValueThroughAsItsKind) {
  const WriteCase& c = GetParam();
  auto suite = freshSuite();
  SettingsStore store(suite);
  c.assign(store);
  EXPECT_EQ(suite->object(c.key), std::optional<DefaultsValue>(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SettingsWriteTest,
    testing::Values(WriteCase{"TabBarStyle", [](auto& s) { s.tabBarStyle = TabBarStyle::both; },
                              "nb.settings.tabBarStyle", std::string("both")},
                    WriteCase{"Appearance", [](auto& s) { s.appearance = AppearanceMode::auto_; },
                              "nb.settings.appearance", std::string("auto")},
                    WriteCase{"DefaultTab",
                              [](auto& s) { s.defaultTab.set(DefaultTab::paperTrading); },
                              "nb.settings.defaultTab", std::string("paperTrading")},
                    WriteCase{"Bool", [](auto& s) { s.menuBarEnabled = false; },
                              "nb.settings.menuBarEnabled", false},
                    WriteCase{"PollSeconds", [](auto& s) { s.menuBarPollSecondsOverride = 60; },
                              "nb.settings.menuBarPollSeconds", std::int64_t{60}},
                    WriteCase{"KeyCode", [](auto& s) { s.globalHotkeyKeyCode = 36; },
                              "nb.settings.globalHotkeyKeyCode", std::int64_t{36}},
                    WriteCase{"Modifiers", [](auto& s) { s.globalHotkeyModifiers = 4352; },
                              "nb.settings.globalHotkeyModifiers", std::int64_t{4352}},
                    WriteCase{"AlertSwitch", [](auto& s) { s.alertsVolumeSpike = false; },
                              "nb.settings.alertsVolumeSpike", false}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST(SettingsStoreTest, EveryWritableFieldPersistsUnderItsOwnKey) {
  // Flip every Boolean and check that exactly its key changed: a wrong key in the table would
  // show up as a write under another field's key.
  struct BoolField {
    const char* key;
    // A pointer to a member lets one loop reach each Boolean Setting.
    SettingsStore::Setting<bool> SettingsStore::*field;
  };
  const BoolField fields[] = {
      {"nb.settings.restoreLastSession", &SettingsStore::restoreLastSession},
      {"nb.settings.workspacesEnabled", &SettingsStore::workspacesEnabled},
      {"nb.settings.menuBarEnabled", &SettingsStore::menuBarEnabled},
      {"nb.settings.menuBarShowSignals", &SettingsStore::menuBarShowSignals},
      {"nb.settings.menuBarShowWatchlist", &SettingsStore::menuBarShowWatchlist},
      {"nb.settings.notificationsEnabled", &SettingsStore::notificationsEnabled},
      {"nb.settings.alertsSignal", &SettingsStore::alertsSignal},
      {"nb.settings.alertsPrice", &SettingsStore::alertsPrice},
      {"nb.settings.alertsFiling", &SettingsStore::alertsFiling},
      {"nb.settings.alertsNews", &SettingsStore::alertsNews},
      {"nb.settings.alertsVolumeSpike", &SettingsStore::alertsVolumeSpike},
      {"nb.settings.globalHotkeyEnabled", &SettingsStore::globalHotkeyEnabled},
  };
  for (const BoolField& f : fields) {
    SCOPED_TRACE(f.key);
    auto suite = freshSuite();
    SettingsStore store(suite);
    (store.*f.field) = false;
    // The Setting's own key must match the key that the table pairs with it.
    EXPECT_EQ((store.*f.field).key(), f.key);
    // Across all 20 keys, only the flipped one may be present, and it must hold false.
    for (const Field& other : allFields()) {
      if (std::string(other.key) == f.key) {
        EXPECT_EQ(suite->object(other.key), std::optional<DefaultsValue>(false));
      } else {
        EXPECT_FALSE(suite->object(other.key).has_value()) << other.key;
      }
    }
    // A new store on the same suite reads the written value back.
    SettingsStore reread(suite);
    // A second store on the same suite must read false, which shows the write persisted.
    EXPECT_FALSE((reread.*f.field).get());
  }
}

// subscribe delivers the current "AAPL" first, then "MSFT" on assignment. The suite keeps "AAPL",
// and widgetTicker's key stays absent.
TEST(SettingsStoreTest, TickersArePublishedButNeverWritten) {
  auto suite = freshSuite();
  suite->set("nb.settings.menuBarTicker", std::string("AAPL"));
  SettingsStore store(suite);
  std::vector<std::string> seen;
  auto sub = store.menuBarTicker.subscribe([&](const std::string& v) { seen.push_back(v); });
  store.menuBarTicker = "MSFT";
  store.widgetTicker = "TSLA";
  EXPECT_EQ(seen, (std::vector<std::string>{"AAPL", "MSFT"}));
  EXPECT_EQ(suite->string("nb.settings.menuBarTicker"), "AAPL");
  EXPECT_FALSE(suite->object("nb.settings.widgetTicker").has_value());
}

// Fires for the store's objectWillChange and records what the suite held at that moment.
class SettingsChangeTest : public testing::Test {
 protected:
  std::shared_ptr<DefaultsSuite> suite = freshSuite();
  // Declared after suite, so it is built from the already opened suite.
  SettingsStore store{suite};
};

// seen starts with the subscription's initial value, then gains one entry per assignment: {true,
// true} after the first, size 3 after the second. Each assignment also calls objectWillChange
// once.
TEST_F(SettingsChangeTest, AssigningTheSameValueStillNotifiesAndRewrites) {
  int willChange = 0;
  auto w = store.objectWillChange.connect([&] { ++willChange; });
  std::vector<bool> seen;
  auto sub = store.menuBarEnabled.subscribe([&](bool v) { seen.push_back(v); });

  store.menuBarEnabled = true;  // already the default
  EXPECT_EQ(willChange, 1);
  EXPECT_EQ(seen, (std::vector<bool>{true, true}));
  EXPECT_EQ(suite->object("nb.settings.menuBarEnabled"), std::optional<DefaultsValue>(true));

  suite->remove("nb.settings.menuBarEnabled");
  store.menuBarEnabled = true;
  EXPECT_EQ(willChange, 2);
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(suite->object("nb.settings.menuBarEnabled"), std::optional<DefaultsValue>(true))
      << "rewritten even though the value did not change";
}

TEST_F(SettingsChangeTest, PublishesBeforeItPersists) {
  // The "unset" strings mark a callback that never ran, as distinct from one that ran and found
  // the key absent.
  std::optional<DefaultsValue> storedDuringWillChange = DefaultsValue(std::string("unset"));
  std::optional<DefaultsValue> storedDuringPublish = DefaultsValue(std::string("unset"));
  TabBarStyle valueDuringWillChange = TabBarStyle::both;
  auto w = store.objectWillChange.connect([&] {
    storedDuringWillChange = suite->object("nb.settings.tabBarStyle");
    valueDuringWillChange = store.tabBarStyle.get();
  });
  auto sub = store.tabBarStyle.onChange(
      [&](const TabBarStyle&) { storedDuringPublish = suite->object("nb.settings.tabBarStyle"); });

  store.tabBarStyle.set(TabBarStyle::sidebar);

  // objectWillChange still sees the old topBar, and the later expectations show the key unwritten
  // during both callbacks. The write to "sidebar" comes last.
  EXPECT_EQ(valueDuringWillChange, TabBarStyle::topBar) << "objectWillChange fires before";
  EXPECT_FALSE(storedDuringWillChange.has_value());
  EXPECT_FALSE(storedDuringPublish.has_value()) << "subscribers hear of it before the write";
  EXPECT_EQ(suite->string("nb.settings.tabBarStyle"), "sidebar");
}

// subscribe sends the current 0, then every assignment, repeats included.
// subscribeRemovingDuplicates drops the second consecutive 60. onChange skips the initial value.
// After a.cancel, the value 15 reaches only d and l.
TEST_F(SettingsChangeTest, StreamsGiveTheCurrentValueThenEveryAssignment) {
  std::vector<std::int64_t> all;
  std::vector<std::int64_t> distinct;
  std::vector<std::int64_t> later;
  auto a = store.menuBarPollSecondsOverride.subscribe([&](auto v) { all.push_back(v); });
  auto d = store.menuBarPollSecondsOverride.subscribeRemovingDuplicates(
      [&](auto v) { distinct.push_back(v); });
  auto l = store.menuBarPollSecondsOverride.onChange([&](auto v) { later.push_back(v); });

  for (std::int64_t v : {60, 60, 0, 300}) store.menuBarPollSecondsOverride = v;
  a.cancel();
  store.menuBarPollSecondsOverride = 15;

  EXPECT_EQ(all, (std::vector<std::int64_t>{0, 60, 60, 0, 300}));
  EXPECT_EQ(distinct, (std::vector<std::int64_t>{0, 60, 0, 300, 15}));
  EXPECT_EQ(later, (std::vector<std::int64_t>{60, 60, 0, 300, 15}));
}

// Checks the case lists in order. Each of the 23 DefaultTab cases has a raw value, a title, and a
// fromRaw that returns the same case. fromRaw matches exactly, so it rejects "", different
// capitalisation and a trailing space.
TEST(SettingsEnumTest, AllCasesInOrderWithRawValuesThatRoundTrip) {
  std::vector<std::string> appearance;
  for (AppearanceMode m : AppearanceMode::allCases()) appearance.emplace_back(m.rawValue());
  EXPECT_EQ(appearance, (std::vector<std::string>{"auto", "light", "dark"}));

  std::vector<std::string> styles;
  for (TabBarStyle s : TabBarStyle::allCases()) styles.emplace_back(s.rawValue());
  EXPECT_EQ(styles, (std::vector<std::string>{"sidebar", "topBar", "both"}));

  const std::vector<std::pair<std::string, std::string>> tabs = {
      {"market", "Market"},
      {"daytrade", "Day Trade"},
      {"swingtrade", "Swing Trade"},
      {"longterm", "Long Term"},
      {"watchlist", "Watchlist"},
      {"portfolio", "Portfolio"},
      {"intelligence", "NB Intelligence"},
      {"procharts", "Pro Charts"},
      {"backtest", "Backtest"},
      {"screener", "Screener"},
      {"stocks", "Stocks"},
      {"etfs", "ETFs"},
      {"sectors", "Sectors"},
      {"heatmap", "Heatmap"},
      {"paperTrading", "Paper Trading"},
      {"trading", "Trading"},
      {"universe", "Universe"},
      {"options", "Options"},
      {"currencies", "Currencies"},
      {"economy", "Economy"},
      {"privateCompanies", "Private Companies"},
      {"news", "News"},
      {"briefings", "Briefings"},
  };
  ASSERT_EQ(DefaultTab::allCases().size(), tabs.size());
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    DefaultTab t = DefaultTab::allCases()[i];
    EXPECT_EQ(t.rawValue(), tabs[i].first);
    EXPECT_EQ(t.title(), tabs[i].second);
    EXPECT_EQ(DefaultTab::fromRaw(tabs[i].first), t);
  }
  // Position in allCases is fixed: index 1 is daytrade.
  EXPECT_EQ(DefaultTab::allCases()[1], DefaultTab::daytrade);

  EXPECT_EQ(AppearanceMode::fromRaw("dark"), AppearanceMode::dark);
  for (const char* unknown : {"", "Dark", "auto ", "Sidebar", "top"}) {
    EXPECT_FALSE(AppearanceMode::fromRaw(unknown).has_value()) << unknown;
    EXPECT_FALSE(TabBarStyle::fromRaw(unknown).has_value()) << unknown;
    EXPECT_FALSE(DefaultTab::fromRaw(unknown).has_value()) << unknown;
  }
}

// Hashing and equality follow the raw value. Adding fromRaw("news") to all 23 cases leaves 23
// entries, and two "both" values collapse into one.
TEST(SettingsEnumTest, HashAndEqualityFollowTheRawValue) {
  std::unordered_set<DefaultTab> seen;
  for (DefaultTab t : DefaultTab::allCases()) seen.insert(t);
  seen.insert(*DefaultTab::fromRaw("news"));
  EXPECT_EQ(seen.size(), 23u);
  EXPECT_TRUE(seen.count(DefaultTab::news));

  std::unordered_set<TabBarStyle> styles{TabBarStyle::both, *TabBarStyle::fromRaw("both")};
  EXPECT_EQ(styles.size(), 1u);
  EXPECT_NE(TabBarStyle(TabBarStyle::both), TabBarStyle(TabBarStyle::sidebar));
}

}  // namespace
}  // namespace nb
