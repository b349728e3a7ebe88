/*
 * Decodes the watchlists answer into Watchlist records, each member optional: absent or null gives
 * none, and a wrongly typed one throws.
 */
#include "Nimbaro/service/WatchlistsResponse.hpp"

#include "Nimbaro/service/WireReader.hpp"

namespace nb {

WatchlistsResponse::Watchlist WatchlistsResponse::Watchlist::read(const WireReader& r) {
  Watchlist w;
  w.id = r.string("id");
  w.name = r.string("name");
  // Must be an array of strings; a null element also fails the answer.
  w.tickers = r.strings("tickers");
  w.created_at = r.string("created_at");
  return w;
}

WatchlistsResponse WatchlistsResponse::fromJSON(const nlohmann::json& j) {
  WireReader r(j, "");
  WatchlistsResponse out;
  out.watchlists = r.objects<Watchlist>("watchlists", &Watchlist::read);
  return out;
}

}  // namespace nb
