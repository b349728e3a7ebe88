#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/Published.hpp"

namespace nb {

// The application's settings. Every setting is read once from the defaults suite when the store
// is made, and every assignment (also of the value a setting already holds) first publishes the
// new value and then writes it through to the suite at once. Main thread only.
class SettingsStore : public ObservableObject {
 public:
  // The theme of the whole application; raw values are the case names.
  class AppearanceMode {
   public:
    // auto_ stands for the case "auto" (a C++ keyword).
    enum Case { auto_, light, dark };
    constexpr AppearanceMode(Case c) : case_(c) {}
    constexpr operator Case() const { return case_; }

    static std::optional<AppearanceMode> fromRaw(std::string_view raw);
    std::string_view rawValue() const;
    static const std::vector<AppearanceMode>& allCases();

   private:
    Case case_;
  };

  // Where the tab bars of the workspace shell go.
  class TabBarStyle {
   public:
    enum Case { sidebar, topBar, both };
    constexpr TabBarStyle(Case c) : case_(c) {}
    constexpr operator Case() const { return case_; }

    static std::optional<TabBarStyle> fromRaw(std::string_view raw);
    std::string_view rawValue() const;
    static const std::vector<TabBarStyle>& allCases();

   private:
    Case case_;
  };

  // The dashboard sections; the raw value is the section key the page understands.
  class DefaultTab {
   public:
    enum Case {
      market,
      daytrade,
      swingtrade,
      longterm,
      watchlist,
      portfolio,
      intelligence,
      procharts,
      backtest,
      screener,
      stocks,
      etfs,
      sectors,
      heatmap,
      paperTrading,
      trading,
      universe,
      options,
      currencies,
      economy,
      privateCompanies,
      news,
      briefings,
    };
    constexpr DefaultTab(Case c) : case_(c) {}
    constexpr operator Case() const { return case_; }

    static std::optional<DefaultTab> fromRaw(std::string_view raw);
    std::string_view rawValue() const;
    // The display title ("Day Trade" for daytrade).
    std::string_view title() const;
    static const std::vector<DefaultTab>& allCases();

   private:
    Case case_;
  };

  // One published setting with its defaults key. Assigning publishes, then persists.
  template <class T>
  class Setting {
   public:
    // How the initial value is read from the suite under the setting's key.
    using Read = std::function<T(const DefaultsSuite&, const std::string& key)>;
    // How a value is stored in the suite; null for a setting that is only read at creation.
    using Encode = DefaultsValue (*)(const T&);

    Setting(SettingsStore& store, std::string key, const Read& read, Encode encode)
        : store_(store),
          key_(std::move(key)),
          encode_(encode),
          value_(read(*store.defaults, key_), &store) {}
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

    const std::string& key() const { return key_; }
    const T& get() const { return value_.get(); }
    operator const T&() const { return value_.get(); }

    void set(T v) {
      value_.set(std::move(v));
      if (encode_) store_.defaults->set(key_, encode_(value_.get()));
    }
    Setting& operator=(T v) {
      set(std::move(v));
      return *this;
    }

    // The current value at once, then every assignment (equal values included).
    [[nodiscard]] Subscription subscribe(std::function<void(const T&)> h) {
      return value_.subscribe(std::move(h));
    }
    // The current value at once, then only assignments that differ from the last value seen.
    [[nodiscard]] Subscription subscribeRemovingDuplicates(std::function<void(const T&)> h) {
      return value_.subscribeRemovingDuplicates(std::move(h));
    }
    // Only later assignments.
    [[nodiscard]] Subscription onChange(std::function<void(const T&)> h) {
      return value_.onChange(std::move(h));
    }

   private:
    SettingsStore& store_;
    std::string key_;
    Encode encode_;
    Published<T> value_;
  };

  // The one store of the process, on the App Group suite (or the standard suite when that
  // cannot be opened). Made on first use.
  static SettingsStore& shared();

  // A store on `defaults`; reads every setting once and writes nothing. Throws
  // std::invalid_argument for a null suite.
  explicit SettingsStore(std::shared_ptr<DefaultsSuite> defaults);
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  const std::shared_ptr<DefaultsSuite> defaults;

  // Declared in the order they are read.
  Setting<AppearanceMode> appearance;
  Setting<DefaultTab> defaultTab;
  Setting<bool> restoreLastSession;
  Setting<bool> workspacesEnabled;
  Setting<TabBarStyle> tabBarStyle;
  Setting<bool> menuBarEnabled;
  Setting<bool> menuBarShowSignals;
  Setting<bool> menuBarShowWatchlist;
  Setting<std::string> menuBarTicker;  // read at creation only; never written back
  // Seconds between menu-bar refreshes; 0 means the poller chooses.
  Setting<std::int64_t> menuBarPollSecondsOverride;
  Setting<bool> notificationsEnabled;
  Setting<bool> alertsSignal;
  Setting<bool> alertsPrice;
  Setting<bool> alertsFiling;
  Setting<bool> alertsNews;
  Setting<bool> alertsVolumeSpike;
  Setting<bool> globalHotkeyEnabled;
  Setting<std::int64_t> globalHotkeyKeyCode;    // 49: the Space key
  Setting<std::int64_t> globalHotkeyModifiers;  // 768: Command (256) plus Shift (512)
  Setting<std::string> widgetTicker;            // read at creation only; never written back
};

}  // namespace nb

template <>
struct std::hash<nb::SettingsStore::AppearanceMode> {
  std::size_t operator()(nb::SettingsStore::AppearanceMode m) const noexcept {
    return std::hash<std::string_view>{}(m.rawValue());
  }
};

template <>
struct std::hash<nb::SettingsStore::TabBarStyle> {
  std::size_t operator()(nb::SettingsStore::TabBarStyle s) const noexcept {
    return std::hash<std::string_view>{}(s.rawValue());
  }
};

template <>
struct std::hash<nb::SettingsStore::DefaultTab> {
  std::size_t operator()(nb::SettingsStore::DefaultTab t) const noexcept {
    return std::hash<std::string_view>{}(t.rawValue());
  }
};
