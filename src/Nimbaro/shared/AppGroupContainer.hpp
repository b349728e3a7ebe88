#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "Nimbaro/shared/PortfolioSnapshot.hpp"
#include "Nimbaro/shared/SignalRow.hpp"
#include "Nimbaro/shared/WatchlistRow.hpp"
#include "platform/foundation/Data.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/DefaultsSuite.hpp"

namespace nb {

// The records the application shares with the widget extension, kept as JSON data values in the
// App Group's defaults suite. Nothing here reports failure to the caller: a record that cannot
// be encoded or decoded is logged in the "app" category and treated as not written / absent.
//
// A record type T provides `nlohmann::json toJSON(const std::string& codingPath) const` and
// `static T fromJSON(const nlohmann::json&, const std::string& codingPath)`; arrays of records
// are stored as JSON arrays.
class AppGroupContainer {
 public:
  AppGroupContainer() = delete;

  using PortfolioSnapshot = nb::PortfolioSnapshot;
  using SignalRow = nb::SignalRow;
  using WatchlistRow = nb::WatchlistRow;

  // Keys in the suite.
  static constexpr const char* kPortfolioSnapshotKey = "nbPortfolioSnapshot";  // PortfolioSnapshot
  static constexpr const char* kTopSignalsKey = "nbTopSignals";                // array of SignalRow
  static constexpr const char* kWatchlistKey = "nbWatchlistTickers";  // array of WatchlistRow
  static constexpr const char* kLastSyncKey = "nbLastSync";           // a date value, not JSON
  static constexpr const char* kDailyBriefKey = "nbDailyBrief";       // written by no one here

  // The App Group suite, or the standard suite when it cannot be opened; opened at every call.
  static std::shared_ptr<DefaultsSuite> defaults();

  // Encodes `value` and stores the bytes under `key`, replacing what was there. On an encoding
  // failure logs "AppGroup encode failed for <key>: <reason>" and leaves the stored value.
  template <class T>
  static void write(const T& value, const std::string& key, DefaultsSuite& suite) {
    if (std::optional<Data> bytes = encode(key, [&] { return toJSON(value); })) {
      suite.set(key, std::move(*bytes));
    }
  }
  template <class T>
  static void write(const T& value, const std::string& key) {
    write(value, key, *defaults());
  }

  // The record stored under `key`; none when nothing (or no data value) is stored there, and
  // none with "AppGroup decode failed for <key>: <reason>" logged when it does not decode.
  template <class T>
  static std::optional<T> read(const std::string& key, const DefaultsSuite& suite) {
    std::optional<Data> bytes = suite.data(key);
    if (!bytes) return std::nullopt;
    std::optional<T> out;
    decode(key, *bytes, [&](const nlohmann::json& json) { out = fromJSON<T>(json); });
    return out;
  }
  template <class T>
  static std::optional<T> read(const std::string& key) {
    return read<T>(key, *defaults());
  }

  // The date stored under "nbLastSync", none when absent or not a date.
  static std::optional<Date> lastSync(const DefaultsSuite& suite);
  static std::optional<Date> lastSync();
  // Stores the current date under "nbLastSync".
  static void markSynced(DefaultsSuite& suite);
  static void markSynced();

 private:
  template <class T>
  struct IsVector : std::false_type {};
  template <class T>
  struct IsVector<std::vector<T>> : std::true_type {};

  template <class T>
  static nlohmann::json toJSON(const T& value) {
    if constexpr (IsVector<T>::value) {
      nlohmann::json array = nlohmann::json::array();
      for (std::size_t i = 0; i < value.size(); ++i) {
        array.push_back(value[i].toJSON("[" + std::to_string(i) + "]"));
      }
      return array;
    } else {
      return value.toJSON("");
    }
  }

  template <class T>
  static T fromJSON(const nlohmann::json& json) {
    if constexpr (IsVector<T>::value) {
      using Element = typename T::value_type;
      return elementsOf<Element>(json, [](const nlohmann::json& element, const std::string& path) {
        return Element::fromJSON(element, path);
      });
    } else {
      return T::fromJSON(json, "");
    }
  }

  template <class E>
  static std::vector<E> elementsOf(
      const nlohmann::json& json,
      const std::function<E(const nlohmann::json&, const std::string&)>& read) {
    requireArray(json);
    std::vector<E> out;
    out.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
      out.push_back(read(json[i], "[" + std::to_string(i) + "]"));
    }
    return out;
  }

  // The compact bytes of the document that `make` builds, or none (logged) when it fails.
  static std::optional<Data> encode(const std::string& key,
                                    const std::function<nlohmann::json()>& make);
  // Parses `bytes` and hands the document to `use`; failures of either are logged.
  static void decode(const std::string& key, const Data& bytes,
                     const std::function<void(const nlohmann::json&)>& use);
  static void requireArray(const nlohmann::json& json);
};

}  // namespace nb
