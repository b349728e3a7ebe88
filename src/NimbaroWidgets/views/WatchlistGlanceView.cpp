/*
 * Builds the watchlist glance's widget tree for one entry. It takes the shown rows once from
 * WatchlistGlanceViewModel; then the small layout draws the first row large, the medium one draws
 * a two-column grid of cells under a header, and the large one draws an optional portfolio strip,
 * the header and a divided list. Each helper returns a freshly made widget that its caller
 * appends. Which parts show and the formatted values come from the model.
 */
#include "NimbaroWidgets/views/WatchlistGlanceView.hpp"

#include <gtkmm.h>

#include "Nimbaro/shared/Palette.hpp"
#include "Nimbaro/shared/SignalColor.hpp"
#include "NimbaroWidgets/WatchlistGlanceViewModel.hpp"
#include "NimbaroWidgets/views/WidgetDrawing.hpp"

namespace nb {

namespace {

using Row = AppGroupContainer::WatchlistRow;
using Model = WatchlistGlanceViewModel;
using namespace widget_drawing;

constexpr auto V = Gtk::Orientation::VERTICAL;
constexpr auto H = Gtk::Orientation::HORIZONTAL;
constexpr auto BOLD = Pango::Weight::BOLD;
constexpr auto SEMIBOLD = Pango::Weight::SEMIBOLD;
constexpr auto REGULAR = Pango::Weight::NORMAL;

// Text and colour both follow the change: 0.84 gives a bullish "+0.84%", and 0.0004 a neutral
// "+0.00%".
Gtk::Widget* percentText(double change, double size) {
  return text(Model::formatPercent(change), {size, SEMIBOLD, true}, Model::toneColor(change), 1);
}

// The medium cell takes the smaller badge metrics; the small header and the large row share the
// larger ones.
Gtk::Widget* signalBadge(const std::string& signal, Model::BadgePlace place) {
  const Color color = signalColor(signal);
  if (place == Model::BadgePlace::mediumCell) return badge(signal, color, 7, 3, 1, 2);
  return badge(signal, color, 8, 4, 2, 3);
}

Gtk::Widget* smallHeader(const Row& row) {
  auto* line = stack(H, 6, Gtk::Align::CENTER);
  line->append(*text(row.ticker, {18, BOLD, true}, Palette::textPrimary(), 1));
  line->append(*flexibleSpacer(H));
  // Here a present but empty signal still gets a badge, unlike in the other places.
  if (Model::showsBadge(row.signal, Model::BadgePlace::smallHeader)) {
    line->append(*signalBadge(*row.signal, Model::BadgePlace::smallHeader));
  }
  return line;
}

Gtk::Widget* smallView(const std::vector<Row>& rows) {
  auto* column = stack(V, 4, Gtk::Align::START);
  column->set_margin_top(4);
  column->set_margin_bottom(4);
  // Without rows the small layout shows one line rather than the shared empty state.
  if (rows.empty()) {
    column->append(*text("No watchlist yet", {11, REGULAR, false}, Palette::textSecondary(), 1));
    return column;
  }
  const Row& row = rows.front();
  column->append(*smallHeader(row));
  if (Model::showsCompanyName(row.companyName, Model::Layout::small)) {
    column->append(*text(*row.companyName, {9, REGULAR, false}, Palette::textSecondary(), 1));
  }
  column->append(*flexibleSpacer(V, 0));
  // A price of 0 or less hides the price line, but the change line below is always drawn.
  if (Model::showsPrice(row.price)) {
    column->append(
        *text(Model::priceText(row.price), {16, SEMIBOLD, true}, Palette::textPrimary(), 1));
  }
  column->append(*percentText(row.changePct, 11));
  return column;
}

// Shared by the medium and large layouts when no row is shown.
Gtk::Widget* emptyState() {
  auto* column = stack(V, 4, Gtk::Align::CENTER);
  column->set_hexpand(true);
  column->set_vexpand(true);
  column->set_valign(Gtk::Align::CENTER);
  column->set_halign(Gtk::Align::CENTER);
  column->append(*symbol("star", 16, Palette::textSecondary()));
  auto* sentence = text("Open the dashboard to add tickers to a watchlist.", {9, REGULAR, false},
                        Palette::textSecondary());
  sentence->set_justify(Gtk::Justification::CENTER);
  sentence->set_xalign(0.5);
  column->append(*sentence);
  return column;
}

// Measures the entry's age against the clock at the moment the view is built; withSymbol is true
// only from the medium layout.
Gtk::Widget* header(bool withSymbol, Date entryDate) {
  auto* line = stack(H, 6, Gtk::Align::CENTER);
  if (withSymbol) line->append(*symbol("chart.line.uptrend.xyaxis", 11, Palette::accent()));
  line->append(*text("Watchlist", {11, SEMIBOLD, false}, Palette::textPrimary(), 1));
  line->append(*flexibleSpacer(H));
  line->append(*text(Model::relativeTime(entryDate, Date::now()), {9, REGULAR, false},
                     Palette::textSecondary(), 1));
  return line;
}

Gtk::Widget* gridCell(const Row& row) {
  auto* cell = stack(H, 6, Gtk::Align::CENTER);
  cell->set_hexpand(true);
  auto* leading = stack(V, 1, Gtk::Align::START);
  leading->set_valign(Gtk::Align::CENTER);
  leading->append(*text(row.ticker, {12, BOLD, true}, Palette::textPrimary(), 1));
  if (Model::showsPrice(row.price)) {
    leading->append(
        *text(Model::priceText(row.price), {9, REGULAR, true}, Palette::textSecondary(), 1));
  }
  cell->append(*leading);
  cell->append(*flexibleSpacer(H));
  auto* trailing = stack(V, 1, Gtk::Align::END);
  trailing->set_valign(Gtk::Align::CENTER);
  auto* percent = percentText(row.changePct, 10);
  percent->set_halign(Gtk::Align::END);
  trailing->append(*percent);
  if (Model::showsBadge(row.signal, Model::BadgePlace::mediumCell)) {
    trailing->append(*signalBadge(*row.signal, Model::BadgePlace::mediumCell));
  }
  cell->append(*trailing);
  // The inset sits inside the cell's background.
  auto* framed = Gtk::make_managed<Gtk::Box>(H);
  framed->set_hexpand(true);
  // The margin goes on the inner cell rather than on framed, and hidden overflow keeps the
  // children from drawing past the framed box.
  cell->set_margin(6);
  framed->append(*cell);
  framed->set_overflow(Gtk::Overflow::HIDDEN);
  setBackground(*framed, Palette::surface(), 6);
  return framed;
}

Gtk::Widget* mediumView(const WatchlistEntry& entry, const std::vector<Row>& rows) {
  auto* column = stack(V, 8, Gtk::Align::START);
  column->append(*header(true, entry.date()));
  if (rows.empty()) {
    column->append(*emptyState());
    return column;
  }
  // Made managed, so the column owns the grid once it is appended.
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_column_homogeneous(true);
  grid->set_column_spacing(8);
  grid->set_row_spacing(6);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Index to grid position: i % 2 is the column and i / 2 the row, so rows 0 to 3 land at (0,0),
    // (1,0), (0,1) and (1,1); homogeneous columns keep both halves equal in width.
    grid->attach(*gridCell(rows[i]), static_cast<int>(i % 2), static_cast<int>(i / 2));
  }
  column->append(*grid);
  return column;
}

Gtk::Widget* portfolioStrip(const AppGroupContainer::PortfolioSnapshot& p) {
  auto* line = stack(H, 6, Gtk::Align::CENTER);
  auto* leading = stack(V, 1, Gtk::Align::START);
  leading->append(*text("Portfolio", {9, SEMIBOLD, false}, Palette::textSecondary(), 1));
  // formatCurrency uses the default locale here, so a total of 12,500 shows without cents.
  leading->append(*text(Model::formatCurrency(p.totalValue), {16, BOLD, false}, std::nullopt, 1));
  line->append(*leading);
  line->append(*flexibleSpacer(H));
  line->append(*percentText(p.totalReturn, 12));
  return line;
}

Gtk::Widget* largeRow(const Row& row) {
  auto* line = stack(H, 8, Gtk::Align::CENTER);
  line->set_margin_top(4);
  line->set_margin_bottom(4);
  auto* ticker = text(row.ticker, {12, BOLD, true}, std::nullopt, 1);
  // A fixed 56-pixel width for the ticker and the percent keeps those columns lined up from row to
  // row.
  ticker->set_size_request(56, -1);
  line->append(*ticker);
  if (Model::showsCompanyName(row.companyName, Model::Layout::large)) {
    auto* name = text(*row.companyName, {10, REGULAR, false}, Palette::textSecondary(), 1);
    name->set_hexpand(false);
    line->append(*name);
  }
  line->append(*flexibleSpacer(H));
  if (Model::showsBadge(row.signal, Model::BadgePlace::largeRow)) {
    line->append(*signalBadge(*row.signal, Model::BadgePlace::largeRow));
  }
  auto* percent = percentText(row.changePct, 10);
  percent->set_size_request(56, -1);
  static_cast<Gtk::Label*>(percent)->set_xalign(1);
  line->append(*percent);
  return line;
}

Gtk::Widget* largeView(const WatchlistEntry& entry, const std::vector<Row>& rows) {
  auto* column = stack(V, 10, Gtk::Align::START);
  // The strip appears only with a stored portfolio whose total is above 0.
  if (Model::showsPortfolioStrip(entry.portfolio))
    column->append(*portfolioStrip(*entry.portfolio));
  column->append(*header(false, entry.date()));
  if (rows.empty()) {
    column->append(*emptyState());
  } else {
    auto* list = stack(V, 0, Gtk::Align::CENTER);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      list->append(*largeRow(rows[i]));
      // Dividers go only between rows: five rows get four.
      if (i + 1 < rows.size()) list->append(*divider());
    }
    column->append(*list);
  }
  column->append(*flexibleSpacer(V));
  return column;
}

}  // namespace

WidgetContent WatchlistGlanceView::make(const WatchlistEntry& entry, WidgetFamily family) {
  // Rows are worked out once and handed to whichever layout draws; the link recomputes them from
  // the same entry and family.
  const std::vector<Row> rows = Model::shownRows(entry, family);
  Gtk::Widget* content = nullptr;
  // Each case sets content, and layout() returns only these three values.
  switch (Model::layout(family)) {
    case Model::Layout::small:
      content = smallView(rows);
      break;
    case Model::Layout::medium:
      content = mediumView(entry, rows);
      break;
    case Model::Layout::large:
      content = largeView(entry, rows);
      break;
  }
  return WidgetContent{content, Model::widgetURL(entry, family)};
}

}  // namespace nb
