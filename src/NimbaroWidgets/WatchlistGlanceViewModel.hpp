#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/shared/AppGroupContainer.hpp"
#include "NimbaroWidgets/WatchlistEntry.hpp"
#include "platform/foundation/Color.hpp"
#include "platform/widgethost/WidgetFamily.hpp"

namespace nb {

// The decisions of the watchlist glance's view, apart from drawing: which layout a family
// gets, which rows it shows, its texts, colours and link. Pure; any thread.
class WatchlistGlanceViewModel {
 public:
  enum class Layout { small, medium, large };
  // Where a signal badge is drawn; the small header shows a present but empty signal too.
  enum class BadgePlace { smallHeader, mediumCell, largeRow };

  WatchlistGlanceViewModel() = delete;

  static constexpr const char* kDashboardURL = "nimbaro://stock-universe-dashboard?tab=watchlist";

  // Small, medium and large draw their own layout; any other family draws the medium one.
  static Layout layout(WidgetFamily family);
  // Rows with a price above 0 or a signal (an empty one counts), in stored order; when no row
  // has either, all rows.
  static std::vector<AppGroupContainer::WatchlistRow> visibleRows(
      const std::vector<AppGroupContainer::WatchlistRow>& rows);
  // How many visible rows the layout takes: 1, 4 or 5.
  static std::size_t rowLimit(Layout layout);
  static std::vector<AppGroupContainer::WatchlistRow> shownRows(const WatchlistEntry& entry,
                                                                WidgetFamily family);
  // Small: the shown row's stock-detail page (ticker as stored), none without a row or when
  // the text is no valid URL. Medium and large: the dashboard's watchlist tab.
  static std::optional<std::string> widgetURL(const WatchlistEntry& entry, WidgetFamily family);

  // "+0.84%", "-0.55%", "0.00%": percentage points with two decimals.
  static std::string formatPercent(double value);
  // US dollars in the locale (the current one by default): whole dollars from 10,000 up, at
  // most two decimals below; "$" and the plain number when the formatter gives nothing.
  static std::string formatCurrency(double value, const std::string& locale = "");
  // "$187.32"; shown only when showsPrice().
  static std::string priceText(double price);
  static bool showsPrice(double price);
  // Bullish above 0.001, bearish below -0.001, neutral otherwise (also for NaN).
  static Color toneColor(double change);
  static bool showsBadge(const std::optional<std::string>& signal, BadgePlace place);
  // The large layout's company line needs a name that is not empty; the small one any name.
  static bool showsCompanyName(const std::optional<std::string>& name, Layout layout);
  // The large layout's portfolio line: only for a total value above 0.
  static bool showsPortfolioStrip(const std::optional<AppGroupContainer::PortfolioSnapshot>& p);
  // "5 min. ago": the entry's date against `now`, abbreviated.
  static std::string relativeTime(Date entryDate, Date now, const std::string& locale = "");
};

}  // namespace nb
