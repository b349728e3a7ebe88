/*
 * Maps the settings enumerations to the raw strings stored for them, and builds each Setting of
 * the store from three things: a key under a common prefix, a reader that turns whatever the suite
 * holds into a value of the right type, and an encoder for writing it back. The raw tables are
 * indexed by each enum's Case value, so a table's order must match its enum's order. Readers
 * differ in strictness: Booleans and the hotkey integers accept only a stored value of exactly
 * that type, the poll override takes the suite's own conversion, and enumerations need an exact
 * raw match. The two ticker settings get no encoder, so assigning them publishes but never writes.
 */
#include "Nimbaro/base/SettingsStore.hpp"

#include <array>
#include <stdexcept>
#include <variant>

namespace nb {

namespace {

// Indexed by AppearanceMode::Case: "auto" sits at index 0, which is auto_. So rawValue() reads
// kAppearanceRaw[case_], and fromRaw turns a matching index back into the case.
constexpr std::array<std::string_view, 3> kAppearanceRaw = {"auto", "light", "dark"};
// Indexed the same way by TabBarStyle::Case: "topBar" at index 1 is TabBarStyle::topBar.
constexpr std::array<std::string_view, 3> kTabBarStyleRaw = {"sidebar", "topBar", "both"};

// raw is what the suite stores and what fromRaw matches; title is only shown. The table's size
// (23) must equal the number of DefaultTab cases.
struct DefaultTabEntry {
  std::string_view raw;
  std::string_view title;
};
// In the order of DefaultTab::Case.
constexpr std::array<DefaultTabEntry, 23> kDefaultTabs = {{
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
}};

// Casts 0..N-1 to E::Case, so it relies on the cases being numbered from 0 without gaps. N is the
// raw table's size, so each case appears once, in enum order.
template <class E, std::size_t N>
std::vector<E> casesOf() {
  std::vector<E> all;
  all.reserve(N);
  for (std::size_t i = 0; i < N; ++i) all.push_back(static_cast<typename E::Case>(i));
  return all;
}

// An exact, case-sensitive linear search: "Dark", " dark" or "" give nullopt, which the reader
// then replaces with its default.
template <class E, std::size_t N>
std::optional<E> caseForRaw(const std::array<std::string_view, N>& raws, std::string_view raw) {
  for (std::size_t i = 0; i < N; ++i) {
    if (raws[i] == raw) return E(static_cast<typename E::Case>(i));
  }
  return std::nullopt;
}

// key("appearance") gives "nb.settings.appearance".
std::string key(std::string_view name) {
  return "nb.settings." + std::string(name);
}

// A Boolean setting: the stored value when it is a Boolean, the default for anything else.
std::function<bool(const DefaultsSuite&, const std::string&)> booleanOr(bool fallback) {
  // Only the bool alternative counts: a stored integer 1 or the string "true" still yields the
  // fallback.
  return [fallback](const DefaultsSuite& d, const std::string& key) {
    auto v = d.object(key);
    if (v && std::holds_alternative<bool>(*v)) return std::get<bool>(*v);
    return fallback;
  };
}

// An integer setting with a default: only a stored integer counts.
std::function<std::int64_t(const DefaultsSuite&, const std::string&)> integerOr(
    std::int64_t fallback) {
  // A stored bool or string yields the fallback, as does any other non-integer alternative.
  return [fallback](const DefaultsSuite& d, const std::string& key) {
    auto v = d.object(key);
    if (v && std::holds_alternative<std::int64_t>(*v)) return std::get<std::int64_t>(*v);
    return fallback;
  };
}

// The suite's own integer conversion: absent (or unconvertible) reads as 0.
std::int64_t convertedInteger(const DefaultsSuite& d, const std::string& key) {
  return d.integer(key);
}

// The suite's own string conversion: absent reads as "".
std::string stringValue(const DefaultsSuite& d, const std::string& key) {
  return d.string(key).value_or("");
}

// An enumeration setting: an exact match of a raw value, else the default. A stored value that
// names no case is left in the suite until the setting is assigned.
template <class E>
std::function<E(const DefaultsSuite&, const std::string&)> rawValueOr(E fallback) {
  // A stored "Dark" gives nullopt from fromRaw, so the fallback is published; the suite keeps
  // "Dark" because reading writes nothing.
  return [fallback](const DefaultsSuite& d, const std::string& key) {
    return E::fromRaw(stringValue(d, key)).value_or(fallback);
  };
}

// The encoders take const T& to fit Setting::Encode, a plain function pointer; each returns the
// value as a DefaultsValue alternative.
DefaultsValue encodeBool(const bool& v) {
  return v;
}
DefaultsValue encodeInteger(const std::int64_t& v) {
  return v;
}
template <class E>
DefaultsValue encodeRaw(const E& v) {
  // Stores the raw string, so fromRaw reads the same case back at the next creation.
  return std::string(v.rawValue());
}

// Runs in the initializer list before any Setting is built. defaults is declared first, and every
// Setting constructor dereferences store.defaults, so a null suite must stop construction here.
std::shared_ptr<DefaultsSuite> requireSuite(std::shared_ptr<DefaultsSuite> d) {
  if (!d) throw std::invalid_argument("SettingsStore needs a defaults suite");
  return d;
}

}  // namespace

// --- AppearanceMode

std::optional<SettingsStore::AppearanceMode> SettingsStore::AppearanceMode::fromRaw(
    std::string_view raw) {
  return caseForRaw<AppearanceMode>(kAppearanceRaw, raw);
}

std::string_view SettingsStore::AppearanceMode::rawValue() const {
  return kAppearanceRaw[case_];
}

const std::vector<SettingsStore::AppearanceMode>& SettingsStore::AppearanceMode::allCases() {
  // Built on the first call and kept for the process, so the returned reference stays valid.
  static const auto all = casesOf<AppearanceMode, kAppearanceRaw.size()>();
  return all;
}

// --- TabBarStyle

std::optional<SettingsStore::TabBarStyle> SettingsStore::TabBarStyle::fromRaw(
    std::string_view raw) {
  return caseForRaw<TabBarStyle>(kTabBarStyleRaw, raw);
}

std::string_view SettingsStore::TabBarStyle::rawValue() const {
  return kTabBarStyleRaw[case_];
}

const std::vector<SettingsStore::TabBarStyle>& SettingsStore::TabBarStyle::allCases() {
  static const auto all = casesOf<TabBarStyle, kTabBarStyleRaw.size()>();
  return all;
}

// --- DefaultTab

std::optional<SettingsStore::DefaultTab> SettingsStore::DefaultTab::fromRaw(std::string_view raw) {
  // The same exact match as caseForRaw, but over the raw column of kDefaultTabs.
  for (std::size_t i = 0; i < kDefaultTabs.size(); ++i) {
    if (kDefaultTabs[i].raw == raw) return DefaultTab(static_cast<Case>(i));
  }
  return std::nullopt;
}

std::string_view SettingsStore::DefaultTab::rawValue() const {
  return kDefaultTabs[case_].raw;
}

std::string_view SettingsStore::DefaultTab::title() const {
  return kDefaultTabs[case_].title;
}

const std::vector<SettingsStore::DefaultTab>& SettingsStore::DefaultTab::allCases() {
  static const auto all = casesOf<DefaultTab, kDefaultTabs.size()>();
  return all;
}

// --- the store

SettingsStore& SettingsStore::shared() {
  // Constructed on the first call from the suite that appGroupOrStandard() returns; every later
  // call returns the same store.
  static SettingsStore store(DefaultsSuite::appGroupOrStandard());
  return store;
}

// Members are initialised in declaration order: defaults first, then each Setting reads its key.
// Defaults are auto_ appearance, the market tab, a top tab bar, and true for the Booleans. The
// override's key is "menuBarPollSeconds", not the member's name.
SettingsStore::SettingsStore(std::shared_ptr<DefaultsSuite> suite)
    : defaults(requireSuite(std::move(suite))),
      appearance(*this, key("appearance"), rawValueOr<AppearanceMode>(AppearanceMode::auto_),
                 &encodeRaw<AppearanceMode>),
      defaultTab(*this, key("defaultTab"), rawValueOr<DefaultTab>(DefaultTab::market),
                 &encodeRaw<DefaultTab>),
      restoreLastSession(*this, key("restoreLastSession"), booleanOr(true), &encodeBool),
      workspacesEnabled(*this, key("workspacesEnabled"), booleanOr(true), &encodeBool),
      tabBarStyle(*this, key("tabBarStyle"), rawValueOr<TabBarStyle>(TabBarStyle::topBar),
                  &encodeRaw<TabBarStyle>),
      menuBarEnabled(*this, key("menuBarEnabled"), booleanOr(true), &encodeBool),
      menuBarShowSignals(*this, key("menuBarShowSignals"), booleanOr(true), &encodeBool),
      menuBarShowWatchlist(*this, key("menuBarShowWatchlist"), booleanOr(true), &encodeBool),
      menuBarTicker(*this, key("menuBarTicker"), stringValue, nullptr),
      menuBarPollSecondsOverride(*this, key("menuBarPollSeconds"), convertedInteger,
                                 &encodeInteger),
      notificationsEnabled(*this, key("notificationsEnabled"), booleanOr(true), &encodeBool),
      alertsSignal(*this, key("alertsSignal"), booleanOr(true), &encodeBool),
      alertsPrice(*this, key("alertsPrice"), booleanOr(true), &encodeBool),
      alertsFiling(*this, key("alertsFiling"), booleanOr(true), &encodeBool),
      alertsNews(*this, key("alertsNews"), booleanOr(true), &encodeBool),
      alertsVolumeSpike(*this, key("alertsVolumeSpike"), booleanOr(true), &encodeBool),
      globalHotkeyEnabled(*this, key("globalHotkeyEnabled"), booleanOr(true), &encodeBool),
      globalHotkeyKeyCode(*this, key("globalHotkeyKeyCode"), integerOr(49), &encodeInteger),
      globalHotkeyModifiers(*this, key("globalHotkeyModifiers"), integerOr(768), &encodeInteger),
      widgetTicker(*this, key("widgetTicker"), stringValue, nullptr) {}

}  // namespace nb
