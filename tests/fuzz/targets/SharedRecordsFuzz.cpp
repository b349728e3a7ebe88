// Each shared record (the portfolio snapshot, the top signals, the watchlist rows) either
// reads a stored document or fails with DecodingError. What it reads is written through the
// container and read back as the same value: a record that was read can always be stored again.
#include <functional>
#include <string>
#include <vector>

#include "FuzzTarget.hpp"
#include "Nimbaro/shared/AppGroupContainer.hpp"
#include "Nimbaro/shared/DecodingError.hpp"
#include "Nimbaro/shared/RecordDecoder.hpp"
#include "platform/foundation/DefaultsSuite.hpp"

namespace {

using nb::AppGroupContainer;

// The document read the way the container reads it: one record, or an array of records.
template <class T>
std::optional<T> decoded(std::string_view bytes) {
  try {
    const nlohmann::json document = nb::RecordDecoder::parse(bytes);
    if constexpr (requires { typename T::value_type; }) {
      using Row = typename T::value_type;
      if (!document.is_array()) return std::nullopt;
      T rows;
      for (std::size_t i = 0; i < document.size(); ++i) {
        rows.push_back(Row::fromJSON(document[i], "[" + std::to_string(i) + "]"));
      }
      return rows;
    } else {
      return T::fromJSON(document);
    }
  } catch (const nb::DecodingError&) {
    return std::nullopt;
  }
}

template <class T>
void roundTrip(std::string_view bytes, const char* key) {
  const std::optional<T> value = decoded<T>(bytes);
  if (!value) return;
  nb::DefaultsSuite& suite = nb::fuzz::scratchSuite();
  suite.remove(key);
  AppGroupContainer::write(*value, key, suite);
  const std::optional<T> back = AppGroupContainer::read<T>(key, suite);
  NB_FUZZ_EXPECT(back.has_value(), std::string("a record that was read cannot be stored: ") +
                                       nb::fuzz::escaped(bytes));
  NB_FUZZ_EXPECT(*back == *value, "stored and read back differently: " + nb::fuzz::escaped(bytes));
}

}  // namespace

NB_FUZZ_TARGET(shared_records) {
  roundTrip<AppGroupContainer::PortfolioSnapshot>(input, AppGroupContainer::kPortfolioSnapshotKey);
  roundTrip<std::vector<AppGroupContainer::SignalRow>>(input, AppGroupContainer::kTopSignalsKey);
  roundTrip<std::vector<AppGroupContainer::WatchlistRow>>(input, AppGroupContainer::kWatchlistKey);
}
