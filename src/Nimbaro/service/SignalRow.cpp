/*
 * Converts a signal row to and from a JSON object with fixed member names. Reading requires every
 * member except companyName; a missing or mistyped one throws DecodingError under the coding path.
 */
#include "Nimbaro/service/SignalRow.hpp"

#include "Nimbaro/service/RecordDecoder.hpp"
#include "Nimbaro/service/RecordEncoder.hpp"

namespace nb {

nlohmann::json SignalRow::toJSON(const std::string& codingPath) const {
  return RecordEncoder(codingPath)
      .string("ticker", ticker)
      .string("companyName", companyName)
      .number("price", price)
      .number("changePct", changePct)
      .string("signal", signal)
      .number("score", score)
      .take();
}

SignalRow SignalRow::fromJSON(const nlohmann::json& json, const std::string& codingPath) {
  const RecordDecoder r(json, codingPath);
  // Members are read in this order, so the first bad one in this list is the one reported.
  return SignalRow{
      .ticker = r.string("ticker"),
      .companyName = r.optionalString("companyName"),
      .price = r.number("price"),
      .changePct = r.number("changePct"),
      .signal = r.string("signal"),
      .score = r.number("score"),
  };
}

}  // namespace nb
