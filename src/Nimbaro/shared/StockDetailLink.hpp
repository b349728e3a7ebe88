#pragma once

#include <string>
#include <string_view>

namespace nb {

// The application's own link to a ticker's page, which notifications, the menu bar, the
// assistant, desktop search and the widgets all hand to the main window.
class StockDetailLink {
 public:
  static constexpr std::string_view prefix = "nimbaro://stock-detail?ticker=";

  StockDetailLink() = delete;

  // The prefix and the ticker as given (callers upper-case or check it as they need).
  static std::string text(std::string_view ticker);
};

}  // namespace nb
