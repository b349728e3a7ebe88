#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nb {

class WireReader;

// Answer of the signals-overlay GET: the service's rows of stock signals.
struct SignalsOverlayResponse {
  struct Row {
    std::optional<std::string> t;    // ticker symbol
    std::optional<std::string> n;    // company name
    std::optional<double> p;         // last price
    std::optional<double> chg;       // change, percentage points
    std::optional<std::string> sig;  // signal label
    std::optional<double> sc;        // signal score

    static Row read(const WireReader& r);
    bool operator==(const Row&) const = default;
  };

  std::optional<std::vector<Row>> stocks;

  // Throws DecodingError when the document does not have this shape.
  static SignalsOverlayResponse fromJSON(const nlohmann::json& j);
  bool operator==(const SignalsOverlayResponse&) const = default;
};

}  // namespace nb
