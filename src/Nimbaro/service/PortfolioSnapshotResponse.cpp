/*
 * Decodes the portfolio-snapshot answer by reading the "summary" object through a WireReader and
 * filling its fields with Summary::read.
 */
#include "Nimbaro/service/PortfolioSnapshotResponse.hpp"

#include "Nimbaro/service/WireReader.hpp"

namespace nb {

PortfolioSnapshotResponse::Summary PortfolioSnapshotResponse::Summary::read(const WireReader& r) {
  Summary s;
  s.totalValue = r.number("totalValue");
  s.totalPnl = r.number("totalPnl");
  s.totalReturn = r.number("totalReturn");
  s.alpha = r.number("alpha");
  // The holding count is read as an integer, unlike the other numeric fields.
  s.holdingCount = r.integer("holdingCount");
  s.sourceLabel = r.string("sourceLabel");
  return s;
}

PortfolioSnapshotResponse PortfolioSnapshotResponse::fromJSON(const nlohmann::json& j) {
  WireReader r(j, "");
  PortfolioSnapshotResponse out;
  out.summary = r.object<Summary>("summary", &Summary::read);
  return out;
}

}  // namespace nb
