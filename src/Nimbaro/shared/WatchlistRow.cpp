/*
 * Converts a WatchlistRow to and from a JSON object, using the same member names and encoder as
 * SignalRow.
 */
#include "Nimbaro/shared/WatchlistRow.hpp"

#include "Nimbaro/shared/RecordDecoder.hpp"
#include "Nimbaro/shared/TickerRowCoding.hpp"

namespace nb {

nlohmann::json WatchlistRow::toJSON(const std::string& codingPath) const {
  return encodeTickerRow(*this, codingPath);
}

WatchlistRow WatchlistRow::fromJSON(const nlohmann::json& json, const std::string& codingPath) {
  const RecordDecoder r(json, codingPath);
  // Signal and score are read as optional, so a row stored without them decodes to none.
  return WatchlistRow{
      .ticker = r.string("ticker"),
      .companyName = r.optionalString("companyName"),
      .price = r.number("price"),
      .changePct = r.number("changePct"),
      .signal = r.optionalString("signal"),
      .score = r.optionalNumber("score"),
  };
}

}  // namespace nb
