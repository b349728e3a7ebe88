/*
 * Converts a watchlist row to and from a JSON object with fixed member names. Unlike a signal row,
 * reading also lets signal and score be absent or null; ticker, price and changePct are required,
 * and a wrong type throws DecodingError.
 */
#include "Nimbaro/service/WatchlistRow.hpp"

#include "Nimbaro/service/RecordDecoder.hpp"
#include "Nimbaro/service/RecordEncoder.hpp"

namespace nb {

nlohmann::json WatchlistRow::toJSON(const std::string& codingPath) const {
  return RecordEncoder(codingPath)
      .string("ticker", ticker)
      .string("companyName", companyName)
      .number("price", price)
      .number("changePct", changePct)
      .string("signal", signal)
      .number("score", score)
      .take();
}

WatchlistRow WatchlistRow::fromJSON(const nlohmann::json& json, const std::string& codingPath) {
  const RecordDecoder r(json, codingPath);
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
