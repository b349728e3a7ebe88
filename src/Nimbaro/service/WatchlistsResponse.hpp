#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nb {

class WireReader;

// Answer of the watchlists GET.
struct WatchlistsResponse {
  struct Watchlist {
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::vector<std::string>> tickers;  // in the service's order
    std::optional<std::string> created_at;            // kept as the service writes it

    static Watchlist read(const WireReader& r);
    bool operator==(const Watchlist&) const = default;
  };

  std::optional<std::vector<Watchlist>> watchlists;

  // Throws DecodingError when the document does not have this shape.
  static WatchlistsResponse fromJSON(const nlohmann::json& j);
  bool operator==(const WatchlistsResponse&) const = default;
};

}  // namespace nb
