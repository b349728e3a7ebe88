/*
 * Converts a SignalRow to and from a JSON object, writing through the shared ticker-row encoder
 * and reading each member strictly with RecordDecoder.
 */
#include "Nimbaro/shared/SignalRow.hpp"

#include "Nimbaro/shared/RecordDecoder.hpp"
#include "Nimbaro/shared/TickerRowCoding.hpp"

namespace nb {

nlohmann::json SignalRow::toJSON(const std::string& codingPath) const {
  return encodeTickerRow(*this, codingPath);
}

SignalRow SignalRow::fromJSON(const nlohmann::json& json, const std::string& codingPath) {
  const RecordDecoder r(json, codingPath);
  // Only companyName may be absent or null; a missing signal or score throws DecodingError.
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
