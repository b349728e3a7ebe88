/*
 * Decodes the signals-overlay answer: each element of the stocks array becomes a Row whose absent
 * or null members stay none, while any wrongly typed member fails the whole answer.
 */
#include "Nimbaro/service/SignalsOverlayResponse.hpp"

#include "Nimbaro/service/WireReader.hpp"

namespace nb {

SignalsOverlayResponse::Row SignalsOverlayResponse::Row::read(const WireReader& r) {
  Row row;
  row.t = r.string("t");
  row.n = r.string("n");
  row.p = r.number("p");
  row.chg = r.number("chg");
  row.sig = r.string("sig");
  row.sc = r.number("sc");
  return row;
}

SignalsOverlayResponse SignalsOverlayResponse::fromJSON(const nlohmann::json& j) {
  WireReader r(j, "");
  SignalsOverlayResponse out;
  out.stocks = r.objects<Row>("stocks", &Row::read);
  return out;
}

}  // namespace nb
