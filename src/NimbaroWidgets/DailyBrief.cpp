/*
 * Converts a DailyBrief to and from JSON through RecordEncoder and RecordDecoder, passing
 * codingPath along so that errors name where they arose.
 */
#include "NimbaroWidgets/DailyBrief.hpp"

#include "Nimbaro/shared/RecordDecoder.hpp"
#include "Nimbaro/shared/RecordEncoder.hpp"

namespace nb {

nlohmann::json DailyBrief::toJSON(const std::string& codingPath) const {
  return RecordEncoder(codingPath)
      .string("ticker", ticker)
      .string("companyName", companyName)
      .string("summary", summary)
      .string("signal", signal)
      .number("score", score)
      .date("generatedAt", generatedAt)
      .take();
}

DailyBrief DailyBrief::fromJSON(const nlohmann::json& json, const std::string& codingPath) {
  const RecordDecoder r(json, codingPath);
  return DailyBrief{
      .ticker = r.string("ticker"),
      .companyName = r.optionalString("companyName"),
      .summary = r.string("summary"),
      .signal = r.string("signal"),
      .score = r.number("score"),
      .generatedAt = r.date("generatedAt"),
  };
}

}  // namespace nb
