/*
 * Converts the portfolio snapshot to and from a JSON object and provides the placeholder shown
 * before any snapshot is stored. Every member is required on read, the count must be an exact
 * 64-bit integer and the date an ISO 8601 string.
 */
#include "Nimbaro/shared/PortfolioSnapshot.hpp"

#include "Nimbaro/shared/RecordDecoder.hpp"
#include "Nimbaro/shared/RecordEncoder.hpp"

namespace nb {

const PortfolioSnapshot& PortfolioSnapshot::empty() {
  // Positional values follow the member order: five money and percentage zeros, holdingCount 0,
  // the label, then updatedAt.
  static const PortfolioSnapshot snapshot{0, 0, 0, 0, 0, 0, "\u2014", Date::distantPast()};
  return snapshot;
}

nlohmann::json PortfolioSnapshot::toJSON(const std::string& codingPath) const {
  return RecordEncoder(codingPath)
      .number("totalValue", totalValue)
      .number("totalPnl", totalPnl)
      .number("totalReturn", totalReturn)
      .number("dailyChange", dailyChange)
      .number("dailyChangePct", dailyChangePct)
      .integer("holdingCount", holdingCount)
      .string("sourceLabel", sourceLabel)
      .date("updatedAt", updatedAt)
      .take();
}

PortfolioSnapshot PortfolioSnapshot::fromJSON(const nlohmann::json& json,
                                              const std::string& codingPath) {
  const RecordDecoder r(json, codingPath);
  return PortfolioSnapshot{
      .totalValue = r.number("totalValue"),
      .totalPnl = r.number("totalPnl"),
      .totalReturn = r.number("totalReturn"),
      .dailyChange = r.number("dailyChange"),
      .dailyChangePct = r.number("dailyChangePct"),
      .holdingCount = r.integer("holdingCount"),
      .sourceLabel = r.string("sourceLabel"),
      .updatedAt = r.date("updatedAt"),
  };
}

}  // namespace nb
