/*
 * Turns the poller's snapshot, signal and watchlist records into the glance's texts, colours and
 * rows. Each function maps only its arguments, and the status line is given the current time
 * rather than reading it. The card and both row lists share the formatting helpers, so amounts and
 * percentages read the same everywhere. Both lists pass through one template that caps them and
 * places dividers.
 */
#include "Nimbaro/menubar/MenuBarViewModel.hpp"

#include <cmath>
#include <cstdint>

#include "Nimbaro/shared/Palette.hpp"
#include "Nimbaro/shared/SignalColor.hpp"
#include "Nimbaro/shared/StockDetailLink.hpp"
#include "platform/foundation/CurrencyFormatter.hpp"
#include "platform/foundation/NumberFormatting.hpp"
#include "platform/foundation/RelativeDateTimeFormatter.hpp"
#include "platform/foundation/Text.hpp"

namespace nb {

namespace {

// Keeps at most rowsShown rows in input order and lets make fill only the per-kind fields. It sets
// ticker and divider itself, so no make can leave them out; an empty input gives no rows.
template <class RowT, class Make>
std::vector<MenuBarViewModel::Row> firstRows(const std::vector<RowT>& rows, Make make) {
  std::vector<MenuBarViewModel::Row> out;
  const std::size_t n = std::min(rows.size(), MenuBarViewModel::rowsShown);
  if (n == 0) return out;
  const std::string& lastTicker = rows[n - 1].ticker;
  for (std::size_t i = 0; i < n; ++i) {
    MenuBarViewModel::Row row = make(rows[i]);
    row.ticker = rows[i].ticker;
    // A row gets a divider only when its ticker differs from the last shown row's, so with seven
    // inputs just the first five are built and the fifth has none.
    row.dividerBelow = rows[i].ticker != lastTicker;
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

std::string MenuBarViewModel::formatCurrency(double value) {
  // NaN and negatives compare below 10,000, so they keep two fraction digits; 10,000.0 itself
  // drops them.
  const int digits = value >= 10'000 ? 0 : 2;
  CurrencyFormatter formatter("USD", textLocale);
  formatter.setMinimumFractionDigits(digits);
  formatter.setMaximumFractionDigits(digits);
  if (auto text = formatter.string(value)) return *text;
  return "$" + NumberFormatting::shortest(value);
}

std::string MenuBarViewModel::formatPercent(double value) {
  // Only values above zero get a "+": 1.5 gives "+1.50%" and 0 gives "0.00%".
  return (value > 0 ? "+" : "") + NumberFormatting::fixed(value, 2) + "%";
}

// Moves within ±0.001 count as flat, so a residue such as 0.0004 shows neutral rather than up.
Color MenuBarViewModel::toneColor(double v) {
  if (v > 0.001) return Palette::bullish();
  if (v < -0.001) return Palette::bearish();
  return Palette::neutral();
}

// There is no flat band here: a profit of exactly zero shows bullish.
Color MenuBarViewModel::pnlColor(double v) {
  return v >= 0 ? Palette::bullish() : Palette::bearish();
}

std::optional<std::string> MenuBarViewModel::scoreText(double score) {
  // Scores outside what a 64-bit whole number holds are left out rather than shown wrong.
  if (!std::isfinite(score) || score >= 9.2e18 || score <= -9.2e18) return std::nullopt;
  // trunc drops the fraction toward zero, so 42.9 gives "42" and -3.7 gives "-3"; the bound above
  // keeps the cast inside the 64-bit range.
  return std::to_string(static_cast<std::int64_t>(std::trunc(score)));
}

std::optional<URL> MenuBarViewModel::stockDetailLink(const std::string& ticker) {
  return URL::parse(StockDetailLink::text(text::uppercased(ticker)));
}

MenuBarViewModel::Card MenuBarViewModel::card(const PortfolioSnapshot& s) {
  Card c;
  // An empty label falls back to "Portfolio"; a holding count below one leaves holdings unset.
  c.source = s.sourceLabel.empty() ? "Portfolio" : s.sourceLabel;
  if (s.holdingCount >= 1) c.holdings = std::to_string(s.holdingCount) + " holdings";
  c.total = formatCurrency(s.totalValue);
  // A total of exactly zero is drawn in the secondary text colour, any other value in the primary
  // one.
  c.totalColor = s.totalValue != 0 ? Palette::textPrimary() : Palette::textSecondary();
  c.returnText = formatPercent(s.totalReturn);
  c.returnColor = toneColor(s.totalReturn);
  c.pnl = formatCurrency(s.totalPnl);
  c.pnlColor = pnlColor(s.totalPnl);
  return c;
}

std::vector<MenuBarViewModel::Row> MenuBarViewModel::signalRows(
    const std::vector<SignalRow>& rows) {
  return firstRows(rows, [](const SignalRow& s) {
    Row r;
    if (s.companyName && !s.companyName->empty()) r.detail = *s.companyName;
    r.badge = s.signal;
    r.badgeColor = signalColor(s.signal);
    r.trailing = scoreText(s.score);
    r.trailingColor = Palette::textSecondary();
    return r;
  });
}

std::vector<MenuBarViewModel::Row> MenuBarViewModel::watchlistRows(
    const std::vector<WatchlistRow>& rows) {
  return firstRows(rows, [&](const WatchlistRow& w) {
    Row r;
    // A price of zero or below leaves detail unset. A change of exactly zero leaves trailing and
    // its colour unset, so nothing shows rather than "0.00%".
    if (w.price > 0) r.detail = formatCurrency(w.price);
    if (w.signal && !w.signal->empty()) {
      r.badge = *w.signal;
      r.badgeColor = signalColor(*w.signal);
    }
    if (w.changePct != 0) {
      r.trailing = formatPercent(w.changePct);
      r.trailingColor = toneColor(w.changePct);
    }
    return r;
  });
}

MenuBarViewModel::StatusLine MenuBarViewModel::statusLine(
    const std::optional<std::string>& lastError, const std::optional<Date>& lastSync, Date now) {
  if (lastError) return {StatusLine::Kind::error, *lastError};
  if (lastSync) {
    return {StatusLine::Kind::lastUpdate,
            "Last update " + RelativeDateTimeFormatter(
                                 RelativeDateTimeFormatter::UnitsStyle::abbreviated, textLocale)
                                 .localizedString(*lastSync, now)};
  }
  return {};
}

std::string MenuBarViewModel::assistantHelp(bool hotkeyEnabled) {
  return std::string("Open Ask NB launcher (") +
         (hotkeyEnabled ? "Shift+Ctrl+Space" : "disabled in Settings") + ")";
}

}  // namespace nb
