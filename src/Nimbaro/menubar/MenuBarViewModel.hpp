#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/shared/PortfolioSnapshot.hpp"
#include "Nimbaro/shared/SignalRow.hpp"
#include "Nimbaro/shared/WatchlistRow.hpp"
#include "platform/foundation/Color.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/URL.hpp"

namespace nb {

// The decisions of the menu-bar glance (the popover): its texts, number formats, colours,
// which rows show and where dividers go, and the links it opens. Pure; the popover window
// draws what these give.
struct MenuBarViewModel {
  MenuBarViewModel() = delete;

  static constexpr int width = 340;
  static constexpr int height = 480;
  static constexpr std::size_t rowsShown = 5;

  static constexpr const char* watchlistLink = "nimbaro://stock-universe-dashboard?tab=watchlist";
  static constexpr const char* dashboardLink = "nimbaro://stock-universe-dashboard";
  static constexpr const char* noSignalsText = "No signals yet — check back at market open.";
  static constexpr const char* noWatchlistText = "No watchlist yet — add tickers in the dashboard.";

  struct Card {
    std::string source;
    std::optional<std::string> holdings;  // "12 holdings"; none below one
    std::string total;
    Color totalColor;
    std::string returnText;
    Color returnColor;
    std::string pnl;
    Color pnlColor;
    bool operator==(const Card&) const = default;
  };

  struct Row {
    std::string ticker;                 // as the service gave it; the link upper-cases it
    std::optional<std::string> detail;  // company name (signals) or price (watchlist)
    std::optional<std::string> badge;   // the signal
    Color badgeColor;
    std::optional<std::string> trailing;  // score (signals) or change (watchlist)
    Color trailingColor;
    bool dividerBelow = true;
    bool operator==(const Row&) const = default;
  };

  struct StatusLine {
    enum class Kind { none, error, lastUpdate };
    Kind kind = Kind::none;
    std::string text;
    bool operator==(const StatusLine&) const = default;
  };

  static Card card(const PortfolioSnapshot& snapshot);
  static std::vector<Row> signalRows(const std::vector<SignalRow>& rows);
  static std::vector<Row> watchlistRows(const std::vector<WatchlistRow>& rows);
  // The error wins over the last-update time; neither: nothing.
  static StatusLine statusLine(const std::optional<std::string>& lastError,
                               const std::optional<Date>& lastSync, Date now);
  // The assistant button's hover text; the key combination is the default one.
  static std::string assistantHelp(bool hotkeyEnabled);

  // The glance writes every number and time the way US English does, whatever the user's
  // locale: its amounts are US dollars and its percentages are written "+1.32%", so one card
  // never mixes a locale's separators or words with those.
  static constexpr const char* textLocale = "en_US";
  // US dollars: no fraction from 10,000 up, two below (also negative and NaN); "$" and the
  // plain number when the formatter gives nothing.
  static std::string formatCurrency(double value);
  // "+" above zero, two decimals, "%".
  static std::string formatPercent(double value);
  static Color toneColor(double value);
  static Color pnlColor(double value);
  // The score without its fraction; none when it has no whole-number value (not finite or
  // beyond 64 bits).
  static std::optional<std::string> scoreText(double score);
  // "nimbaro://stock-detail?ticker=" and the ticker upper-cased; none when that is no URL.
  static std::optional<URL> stockDetailLink(const std::string& ticker);
};

}  // namespace nb
