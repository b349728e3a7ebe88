/*
 * Builds a stock-detail link by appending the ticker unchanged to the fixed prefix.
 */
#include "Nimbaro/shared/StockDetailLink.hpp"

namespace nb {

std::string StockDetailLink::text(std::string_view ticker) {
  std::string link(prefix);
  link += ticker;
  return link;
}

}  // namespace nb
