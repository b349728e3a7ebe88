/*
 * Decides what the watchlist glance shows, apart from drawing: the layout for a size, which stored
 * rows survive filtering and truncation, the percent, price and currency texts, tone colours,
 * which optional parts appear, and the tap link. shownRows chains layout, visibleRows and
 * rowLimit. widgetURL reuses shownRows, so the small widget's link always matches the row it
 * draws.
 */
#include "NimbaroWidgets/WatchlistGlanceViewModel.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Nimbaro/shared/Palette.hpp"
#include "Nimbaro/shared/StockDetailLink.hpp"
#include "platform/foundation/CurrencyFormatter.hpp"
#include "platform/foundation/RelativeDateTimeFormatter.hpp"
#include "platform/foundation/URL.hpp"

namespace nb {

namespace {

// Formats one double with a printf format into a 64-byte buffer; snprintf cuts longer output and
// still ends it with a terminator.
std::string printed(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// The shortest decimal text that reads back as the same number.
std::string shortestText(double value) {
  // Tries precisions 1 to 17 and keeps the first text that reads back exactly: for 1234.5
  // precision 1 gives "1e+03", which fails, and precision 5 gives "1234.5".
  for (int precision = 1; precision <= 17; ++precision) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    // NaN never compares equal to itself, so the isnan test returns its text at precision 1.
    if (std::strtod(buffer, nullptr) == value || std::isnan(value)) return buffer;
  }
  return printed("%.17g", value);
}

}  // namespace

WatchlistGlanceViewModel::Layout WatchlistGlanceViewModel::layout(WidgetFamily family) {
  switch (family) {
    case WidgetFamily::systemSmall:
      return Layout::small;
    case WidgetFamily::systemLarge:
      return Layout::large;
    default:
      return Layout::medium;
  }
}

std::vector<AppGroupContainer::WatchlistRow> WatchlistGlanceViewModel::visibleRows(
    const std::vector<AppGroupContainer::WatchlistRow>& rows) {
  std::vector<AppGroupContainer::WatchlistRow> kept;
  for (const AppGroupContainer::WatchlistRow& row : rows) {
    if (row.price > 0 || row.signal.has_value()) kept.push_back(row);
  }
  // Falls back to all rows, so the result is empty only when the input is; three rows all priced 0
  // with no signal are all kept.
  return kept.empty() ? rows : kept;
}

std::size_t WatchlistGlanceViewModel::rowLimit(Layout layout) {
  switch (layout) {
    case Layout::small:
      return 1;
    case Layout::medium:
      return 4;
    case Layout::large:
      return 5;
  }
  // Reached only by a value outside the enum's three cases.
  return 4;
}

std::vector<AppGroupContainer::WatchlistRow> WatchlistGlanceViewModel::shownRows(
    const WatchlistEntry& entry, WidgetFamily family) {
  std::vector<AppGroupContainer::WatchlistRow> rows = visibleRows(entry.rows);
  const std::size_t limit = rowLimit(layout(family));
  // Filtering comes first: seven stored rows of which six are visible give the medium layout the
  // first four visible ones.
  if (rows.size() > limit) rows.resize(limit);
  return rows;
}

std::optional<std::string> WatchlistGlanceViewModel::widgetURL(const WatchlistEntry& entry,
                                                               WidgetFamily family) {
  // Medium and large link to the watchlist tab whatever the rows hold; only small links to a
  // single ticker.
  if (layout(family) != Layout::small) return std::string(kDashboardURL);
  const std::vector<AppGroupContainer::WatchlistRow> rows = shownRows(entry, family);
  if (rows.empty()) return std::nullopt;
  const std::string text = StockDetailLink::text(rows.front().ticker);
  if (!URL::parse(text)) return std::nullopt;
  return text;
}

std::string WatchlistGlanceViewModel::formatPercent(double value) {
  return (value > 0 ? "+" : "") + printed("%.2f", value) + "%";
}

std::string WatchlistGlanceViewModel::formatCurrency(double value, const std::string& locale) {
  CurrencyFormatter formatter("USD", locale);
  // 12,500 drops the cents; 9,999.99 keeps up to two decimals.
  formatter.setMaximumFractionDigits(value >= 10000 ? 0 : 2);
  if (std::optional<std::string> text = formatter.string(value)) return *text;
  return "$" + shortestText(value);
}

std::string WatchlistGlanceViewModel::priceText(double price) {
  return printed("$%.2f", price);
}

bool WatchlistGlanceViewModel::showsPrice(double price) {
  return price > 0;
}

Color WatchlistGlanceViewModel::toneColor(double change) {
  if (change > 0.001) return Palette::bullish();
  if (change < -0.001) return Palette::bearish();
  return Palette::neutral();
}

bool WatchlistGlanceViewModel::showsBadge(const std::optional<std::string>& signal,
                                          BadgePlace place) {
  if (!signal) return false;
  return place == BadgePlace::smallHeader || !signal->empty();
}

bool WatchlistGlanceViewModel::showsCompanyName(const std::optional<std::string>& name,
                                                Layout layout) {
  if (!name) return false;
  return layout == Layout::small || !name->empty();
}

bool WatchlistGlanceViewModel::showsPortfolioStrip(
    const std::optional<AppGroupContainer::PortfolioSnapshot>& p) {
  return p.has_value() && p->totalValue > 0;
}

std::string WatchlistGlanceViewModel::relativeTime(Date entryDate, Date now,
                                                   const std::string& locale) {
  return RelativeDateTimeFormatter(RelativeDateTimeFormatter::UnitsStyle::abbreviated, locale)
      .localizedString(entryDate, now);
}

}  // namespace nb
