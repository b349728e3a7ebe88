#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "Nimbaro/shared/RecordEncoder.hpp"

namespace nb {

// Signal rows and watchlist rows are stored under the same member names; only which members
// may be absent differs, and RecordEncoder leaves out an absent optional by itself.
template <class Row>
nlohmann::json encodeTickerRow(const Row& row, const std::string& codingPath) {
  return RecordEncoder(codingPath)
      .string("ticker", row.ticker)
      .string("companyName", row.companyName)
      .number("price", row.price)
      .number("changePct", row.changePct)
      .string("signal", row.signal)
      .number("score", row.score)
      .take();
}

}  // namespace nb
