/*
 * Builds the glance's content as one vertical box: a header with a spinner and a refresh button, a
 * scrolling body with the portfolio card and the signal and watchlist sections, and a footer with
 * the dashboard and assistant buttons and a status line. The widgets are made once. update()
 * rereads the poller's published values and the settings through MenuBarViewModel and changes
 * labels in place, so unchanged texts are not laid out again. Changes announced by either model
 * are merged into one idle update while the glance is mapped, or marked stale and applied when it
 * is mapped again. Row lists keep each ticker row's widgets across refreshes, matched by ticker
 * and occurrence.
 */
#include "Nimbaro/menubar/MenuBarView.hpp"

#include <cstdio>
#include <map>
#include <utility>

#include "Nimbaro/assistant/AskNBPanelController.hpp"
#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/menubar/MenuBarPoller.hpp"
#include "Nimbaro/shared/Palette.hpp"
#include "platform/foundation/CssColor.hpp"
#include "platform/ui/AccessibleText.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/SymbolImage.hpp"
#include "platform/ui/Workspace.hpp"

namespace nb {

namespace {

// Rounds each channel from 0..1 to the nearest of 0..255: 0.5 gives 128, so a colour of (1, 0.5,
// 0) becomes #FF8000. buf holds the seven characters and the terminator.
std::string hex(const Color& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", static_cast<int>(c.r * 255 + 0.5),
                static_cast<int>(c.g * 255 + 0.5), static_cast<int>(c.b * 255 + 0.5));
  return buf;
}

// The colour's channels with the given opacity, as the CSS text cssColor makes; used for the
// tinted badge and return backgrounds.
std::string rgba(const Color& c, double alpha) {
  return cssColor({c.r, c.g, c.b, alpha});
}

// The tone classes of the colours a badge can have.
const char* toneName(const Color& c) {
  // Exact colour comparison: any colour equal to none of the three named palette tones,
  // Palette::neutral() among them, falls through to neutral.
  if (c == Palette::bullish()) return "bullish";
  if (c == Palette::bearish()) return "bearish";
  if (c == Palette::accent()) return "accent";
  return "neutral";
}

// Installs the glance's stylesheet once per process on the default display, at application
// priority. The flag is set only after a display is found, so a call made before one exists tries
// again on the next call.
void installStyle() {
  static bool installed = false;
  if (installed) return;
  auto display = Gdk::Display::get_default();
  if (!display) return;
  installed = true;
  // The palette colours are written into the CSS as hex text at install time; the stylesheet is
  // not rebuilt afterwards.
  std::string css =
      ".nb-glance { background-color: " + hex(Palette::background()) +
      "; color: " + hex(Palette::textPrimary()) +
      "; }\n"
      ".nb-glance-divider { background-color: rgba(255,255,255,0.08); min-height: 1px; }\n"
      ".nb-glance-row-divider { background-color: rgba(255,255,255,0.05); min-height: 1px; }\n"
      ".nb-glance-surface { background-color: " +
      hex(Palette::surface()) +
      "; border-radius: 8px; }\n"
      ".nb-glance-spinner { -gtk-icon-size: 8px; min-width: 8px; min-height: 8px; }\n"
      ".nb-glance-accent { color: " +
      hex(Palette::accent()) +
      "; }\n"
      "button.nb-glance-row { padding: 0; margin: 0; border-radius: 0; background: none; "
      "box-shadow: none; border: none; min-height: 0; }\n"
      "button.nb-glance-row:hover { background-color: rgba(255,255,255,0.04); }\n"
      "button.nb-glance-plain { background: none; box-shadow: none; border: none; padding: 2px; "
      "min-height: 0; min-width: 0; color: " +
      hex(Palette::textPrimary()) +
      "; }\n"
      "button.nb-glance-prominent { background-image: none; background-color: " +
      hex(Palette::accent()) +
      "; color: #FFFFFF; border: none; }\n"
      "button.nb-glance-bordered { background-image: none; background-color: "
      "rgba(255,255,255,0.08); "
      "color: " +
      hex(Palette::textPrimary()) + "; border: 1px solid rgba(255,255,255,0.12); }\n";
  // Only the bullish, bearish and neutral tones get rules here, e.g. .nb-badge-bearish with the
  // bearish colour at 0.18 opacity and .nb-return-bearish at 0.15.
  for (const Color& c : {Palette::bullish(), Palette::bearish(), Palette::neutral()}) {
    const std::string name = toneName(c);
    css += ".nb-badge-" + name + " { background-color: " + rgba(c, 0.18) +
           "; border-radius: 4px; padding: 2px 8px; }\n";
    css += ".nb-return-" + name + " { background-color: " + rgba(c, 0.15) +
           "; border-radius: 6px; padding: 4px 8px; }\n";
  }
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  Gtk::StyleContext::add_provider_for_display(display, provider,
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// A label of one style whose text and colour change in place: size in points (a point is a
// logical pixel at the desktop's normal text size, as everywhere in the application's views; the
// text grows with the desktop's text scale), a weight, optionally the monospaced design. Setting
// what it already shows changes nothing, so an unchanged label is not laid out again.
class StyledText {
 public:
  // Makes the label without attributes; size, weight, family and colour arrive with the first
  // set(), so until then the label shows the default style.
  StyledText(double points, Pango::Weight weight, bool mono = false)
      : label_(Gtk::make_managed<Gtk::Label>()), points_(points), weight_(weight), mono_(mono) {
    label_->set_xalign(0);
  }
  StyledText(const std::string& s, double points, Pango::Weight weight, const Color& color,
             bool mono = false)
      : StyledText(points, weight, mono) {
    set(s, color);
  }

  Gtk::Label& label() const { return *label_; }

  // The text is replaced only when it differs, and the attribute list is rebuilt only when the
  // colour differs from the last one set. Size, weight and family are fixed at construction, so
  // the colour alone decides whether the attributes change.
  void set(const std::string& s, const Color& color) {
    if (label_->get_text().raw() != s) label_->set_text(s);
    if (color_ && *color_ == color) return;
    color_ = color;
    Pango::AttrList attributes;
    // In typographic points, which Pango scales by the desktop's text resolution: 72 of them
    // to the 96 logical pixels of an inch at the normal size.
    auto size = Pango::Attribute::create_attr_size(static_cast<int>(points_ * 0.75 * PANGO_SCALE));
    // For example, 12 points give 9 typographic points, and 9 × PANGO_SCALE (1024) = 9216 Pango
    // units.
    attributes.insert(size);
    auto weight = Pango::Attribute::create_attr_weight(weight_);
    attributes.insert(weight);
    // Maps a channel from 0..1 to Pango's 16-bit range with rounding: 1.0 gives 65535 and 0.5
    // gives 32768.
    auto channel = [](double v) { return static_cast<guint16>(v * 65535 + 0.5); };
    auto foreground = Pango::Attribute::create_attr_foreground(channel(color.r), channel(color.g),
                                                               channel(color.b));
    attributes.insert(foreground);
    if (mono_) {
      auto family = Pango::Attribute::create_attr_family("monospace");
      attributes.insert(family);
    }
    // set_attributes replaces the whole list, so each rebuild carries the size, weight and family
    // along with the new colour.
    label_->set_attributes(attributes);
  }

  // Shown with `s` in `color`, or hidden when there is no text.
  void show(const std::optional<std::string>& s, const Color& color) {
    // Hiding leaves the last text and colour in place; showing the same values again changes
    // nothing but the visibility.
    if (s) set(*s, color);
    label_->set_visible(s.has_value());
  }

 private:
  Gtk::Label* label_;
  double points_;
  Pango::Weight weight_;
  bool mono_;
  std::optional<Color> color_;
};

// An empty box that takes the row's spare width and pushes the widgets after it to the far end.
Gtk::Widget* spacer() {
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->set_hexpand(true);
  return box;
}

// A 1-pixel strip whose colour comes from the CSS class it is given.
Gtk::Widget* divider(const char* cssClass) {
  auto* line = Gtk::make_managed<Gtk::Box>();
  line->add_css_class(cssClass);
  line->set_size_request(-1, 1);
  return line;
}

void pad(Gtk::Widget& w, int horizontal, int vertical) {
  w.set_margin_start(horizontal);
  w.set_margin_end(horizontal);
  w.set_margin_top(vertical);
  w.set_margin_bottom(vertical);
}

// Looks the icon up through SymbolImage's fallback lookup and draws it at a fixed pixel size.
Gtk::Image* symbol(const char* name, int pixels) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(SymbolImage::iconNameOrFallback(name));
  image->set_pixel_size(pixels);
  return image;
}

// Swaps a widget's tone class ("<prefix>bullish" and the like) for the colour's.
void setTone(Gtk::Widget& w, const std::string& prefix, const Color& color) {
  // Removes every other tone class first, so exactly one remains: turning a badge from bullish to
  // bearish drops nb-badge-bullish and adds nb-badge-bearish.
  for (const char* tone : {"bullish", "bearish", "accent", "neutral"}) {
    if (toneName(color) != std::string(tone)) w.remove_css_class(prefix + tone);
  }
  w.add_css_class(prefix + toneName(color));
}

// A section's empty text, shown instead of its list.
Gtk::Widget* emptyText(const char* s) {
  // The StyledText is a temporary: only its managed label survives, owned by the container it is
  // appended to. Its style was set in the constructor, so the wrapper is not needed again.
  StyledText empty(s, 11, Pango::Weight::NORMAL, Palette::textSecondary());
  empty.label().set_margin_top(8);
  empty.label().set_margin_bottom(8);
  empty.label().set_wrap(true);
  return &empty.label();
}

// One ticker row and the divider below it. Its ticker never changes: a row with another
// ticker is another row.
class RowView {
 public:
  // The ticker label gets its text once; update() changes only the detail, badge and trailing
  // labels. monospacedDetail also widens the trailing column from 24 to 50 pixels. The button's
  // widget name is the given name.
  RowView(const std::string& ticker, const std::string& name, bool monospacedDetail)
      : item_(Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0)),
        ticker_(ticker, 12, Pango::Weight::SEMIBOLD, Palette::textPrimary(), true),
        detail_(11, Pango::Weight::NORMAL, monospacedDetail),
        badge_(10, Pango::Weight::SEMIBOLD),
        trailing_(10, Pango::Weight::MEDIUM, true),
        divider_(divider("nb-glance-row-divider")) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button_ = button;
    button->set_name(name);
    button->add_css_class("nb-glance-row");
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    pad(*box, 12, 8);
    ticker_.label().set_size_request(60, -1);
    box->append(ticker_.label());
    detail_.label().set_ellipsize(Pango::EllipsizeMode::END);
    detail_.label().set_single_line_mode(true);
    detail_.label().set_hexpand(false);
    box->append(detail_.label());
    box->append(*spacer());
    badge_.label().set_valign(Gtk::Align::CENTER);
    box->append(badge_.label());
    trailing_.label().set_xalign(1);
    trailing_.label().set_size_request(monospacedDetail ? 50 : 24, -1);
    box->append(trailing_.label());
    button->set_child(*box);
    // Captures the ticker by value; a row never changes its ticker, so a click always opens the
    // ticker the row was made for.
    button->signal_clicked().connect([ticker] { MenuBarView::openStockDetail(ticker); });
    item_->append(*button);
    item_->append(*divider_);
  }

  Gtk::Widget& widget() const { return *item_; }

  // A missing detail, badge or trailing text hides that label; the badge's tone class is set only
  // while there is a badge.
  void update(const MenuBarViewModel::Row& r) {
    detail_.show(r.detail, Palette::textSecondary());
    badge_.show(r.badge, r.badgeColor);
    if (r.badge) setTone(badge_.label(), "nb-badge-", r.badgeColor);
    trailing_.show(r.trailing, r.trailingColor);
    divider_->set_visible(r.dividerBelow);
    // A reader says the row as it reads: ticker, detail, badge and change.
    std::string said = ticker_.label().get_text();
    // For example, ticker AAPL with detail "Buy", no badge and trailing "+1.2%" is named "AAPL,
    // Buy, +1.2%"; hidden or empty parts are skipped.
    for (const StyledText* part : {&detail_, &badge_, &trailing_}) {
      if (part->label().get_visible() && !part->label().get_text().empty()) {
        said += ", " + part->label().get_text();
      }
    }
    AccessibleText::name(*button_, said);
  }

 private:
  // Managed widgets: item_ belongs to the list's box once appended, and the RowView keeps raw
  // pointers into that tree.
  Gtk::Box* item_;
  Gtk::Button* button_ = nullptr;
  StyledText ticker_;
  StyledText detail_;
  StyledText badge_;
  StyledText trailing_;
  Gtk::Widget* divider_;
};

}  // namespace

// The rows of one list, kept by identity: the ticker, and for a ticker listed more than once,
// which of its rows it is. A refresh updates the rows that stay, adds and removes only those
// that came and went, and puts them in the new order without taking any out of the list.
class MenuBarView::RowList {
 public:
  // A rounded surface; with overflow hidden, the rows are clipped to the box's outline.
  RowList(std::string namePrefix, bool monospacedDetail)
      : box_(Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0)),
        namePrefix_(std::move(namePrefix)),
        monospacedDetail_(monospacedDetail) {
    box_->add_css_class("nb-glance-surface");
    box_->set_overflow(Gtk::Overflow::HIDDEN);
  }

  Gtk::Box& widget() const { return *box_; }

  void update(const std::vector<MenuBarViewModel::Row>& rows) {
    using Key = std::pair<std::string, int>;
    std::map<std::string, int> seen;
    std::vector<Key> keys;
    // Each repeat of a ticker gets the next number: rows AAPL, MSFT, AAPL get the keys (AAPL,0),
    // (MSFT,0) and (AAPL,1).
    for (const MenuBarViewModel::Row& r : rows) keys.emplace_back(r.ticker, seen[r.ticker]++);

    // Every current view moves into a map, so each new row can claim at most one view by key;
    // whatever is left unclaimed afterwards has left the list.
    std::map<Key, std::unique_ptr<RowView>> kept;
    for (auto& [key, view] : rows_) kept.emplace(key, std::move(view));
    rows_.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::unique_ptr<RowView> view;
      if (auto it = kept.find(keys[i]); it != kept.end()) {
        view = std::move(it->second);
        kept.erase(it);
      } else {
        // A new row is appended at the end for now; the ordering pass below moves it into place.
        view = std::make_unique<RowView>(rows[i].ticker, namePrefix_ + rows[i].ticker,
                                         monospacedDetail_);
        box_->append(view->widget());
      }
      // Every row, kept or new, is updated, so kept rows show the refreshed values.
      view->update(rows[i]);
      rows_.emplace_back(keys[i], std::move(view));
    }
    // Rows no longer listed leave; their widgets go with them.
    for (auto& [key, view] : kept) box_->remove(view->widget());
    // The new order, moving only rows that are out of place.
    Gtk::Widget* previous = nullptr;
    // After the removals the box holds exactly the listed rows' widgets, so this pass only
    // permutes them. A row already right after the previous one (or first, for the first) stays
    // put. Going from A, B, C to C, A, B moves only C to the start; A and B then already follow in
    // order.
    for (auto& [key, view] : rows_) {
      Gtk::Widget& w = view->widget();
      const bool inPlace = previous ? w.get_prev_sibling() == previous : !w.get_prev_sibling();
      if (!inPlace) {
        if (previous) {
          box_->reorder_child_after(w, *previous);
        } else {
          box_->reorder_child_at_start(w);
        }
      }
      previous = &w;
    }
  }

 private:
  Gtk::Box* box_;
  std::string namePrefix_;
  bool monospacedDetail_;
  // Display order, each view paired with its (ticker, occurrence) key.
  std::vector<std::pair<std::pair<std::string, int>, std::unique_ptr<RowView>>> rows_;
};

// Non-owning pointers to managed widgets, plus the StyledText and RowList wrappers that update()
// writes through; the widgets themselves belong to the GTK tree.
struct MenuBarView::Parts {
  // Header.
  Gtk::Spinner* spinner = nullptr;
  // Portfolio card.
  std::unique_ptr<StyledText> source, holdings, total, returnBadge, pnl, returnValue;
  // Sections.
  Gtk::Widget* signals = nullptr;
  Gtk::Widget* noSignals = nullptr;
  std::unique_ptr<RowList> signalRows;
  Gtk::Widget* watchlist = nullptr;
  Gtk::Widget* noWatchlist = nullptr;
  std::unique_ptr<RowList> watchlistRows;
  // Footer.
  Gtk::Button* ask = nullptr;
  std::unique_ptr<StyledText> status;
};

MenuBarView::MenuBarView(MenuBarPoller& poller, SettingsStore& settings)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0),
      poller_(poller),
      settings_(settings),
      parts_(std::make_unique<Parts>()) {
  installStyle();
  add_css_class("nb-glance");
  set_size_request(MenuBarViewModel::width, MenuBarViewModel::height);

  buildHeader(*this);
  append(*divider("nb-glance-divider"));
  // Scrolls with the wheel and touchpad but draws no scroll indicator.
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
  scroll->set_vexpand(true);
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
  pad(*content, 12, 12);
  buildCard(*content);
  buildSignals(*content);
  buildWatchlist(*content);
  scroll->set_child(*content);
  AccessibleText::name(*scroll, "Nimbaro");
  append(*scroll);
  append(*divider("nb-glance-divider"));
  buildFooter(*this);

  // The models say that they will change; the update reads them once the change has landed.
  observers_.push_back(poller_.objectWillChange.connect([this] { scheduleUpdate(); }));
  observers_.push_back(settings_.objectWillChange.connect([this] { scheduleUpdate(); }));
  // Catches up on changes that came while the glance was unmapped (see scheduleUpdate).
  signal_map().connect([this] {
    if (stale_) update();
  });
  // Fills every part from the current values before any change has been announced.
  update();
}

// Drops the idle update and the model connections first, so neither can call update() on a view
// being destroyed, then detaches the children while parts_ still exists.
MenuBarView::~MenuBarView() {
  pendingUpdate_.disconnect();
  observers_.clear();
  while (Gtk::Widget* child = get_first_child()) remove(*child);
}

void MenuBarView::scheduleUpdate() {
  // A hidden glance draws nothing: it catches up when it is shown again.
  if (!get_mapped()) {
    stale_ = true;
    return;
  }
  // Several announcements before the idle runs share one update: each later one finds the idle
  // source still connected and returns.
  if (pendingUpdate_.connected()) return;
  pendingUpdate_ = Glib::signal_idle().connect([this] {
    update();
    // Returning false removes the idle source after this one run.
    return false;
  });
}

// Icon and product name on the left, then a spacer that pushes the loading spinner and the refresh
// button to the right edge.
void MenuBarView::buildHeader(Gtk::Box& into) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  pad(*box, 12, 8);
  auto* chart = symbol("chart.line.uptrend.xyaxis", 16);
  chart->add_css_class("nb-glance-accent");
  AccessibleText::decorative(*chart);
  box->append(*chart);
  StyledText product("Nimbaro", 13, Pango::Weight::SEMIBOLD, Palette::textPrimary());
  box->append(product.label());
  box->append(*spacer());
  auto* spinner = Gtk::make_managed<Gtk::Spinner>();
  spinner->set_name("nb-menubar-spinner");
  spinner->add_css_class("nb-glance-spinner");
  spinner->set_size_request(8, 8);
  pad(*spinner, 2, 2);  // half the small spinner, in a 12 x 12 frame
  spinner->set_visible(false);
  box->append(*spinner);
  parts_->spinner = spinner;
  auto* refresh = Gtk::make_managed<Gtk::Button>();
  refresh->set_name("nb-menubar-refresh");
  refresh->add_css_class("nb-glance-plain");
  refresh->set_child(*symbol("arrow.clockwise", 14));
  refresh->set_tooltip_text("Refresh now");
  AccessibleText::name(*refresh, "Refresh now");
  AccessibleText::describe(*refresh, "Refresh now", "Refresh now");
  AccessibleText::decorative(*refresh->get_child());
  // Refreshes through the poller whether its loops run or not; the spinner shows while the
  // portfolio request waits.
  refresh->signal_clicked().connect([this] { poller_.refreshNow(); });
  box->append(*refresh);
  into.append(*box);
}

// The card's value labels are created blank here and filled by update(); only the stat headings
// get their text now.
void MenuBarView::buildCard(Gtk::Box& into) {
  Parts& p = *parts_;
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
  card->add_css_class("nb-glance-surface");
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
  pad(*inner, 12, 12);
  card->append(*inner);

  // The first two rows line their texts up on the first baseline.
  auto onBaseline = [](StyledText& t) -> Gtk::Label& {
    t.label().set_valign(Gtk::Align::BASELINE);
    return t.label();
  };
  p.source = std::make_unique<StyledText>(11, Pango::Weight::SEMIBOLD);
  p.holdings = std::make_unique<StyledText>(10, Pango::Weight::NORMAL);
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  top->append(onBaseline(*p.source));
  top->append(*spacer());
  top->append(onBaseline(*p.holdings));
  inner->append(*top);

  p.total = std::make_unique<StyledText>(22, Pango::Weight::BOLD);
  p.total->label().set_name("nb-menubar-total");
  p.returnBadge = std::make_unique<StyledText>(12, Pango::Weight::SEMIBOLD);
  auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  middle->append(onBaseline(*p.total));
  middle->append(*spacer());
  middle->append(onBaseline(*p.returnBadge));
  inner->append(*middle);

  auto* stats = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  // Each stat is a column with a fixed upper-case heading over a value label, which is stored in
  // the given Parts slot for update().
  auto stat = [&](const char* title, std::unique_ptr<StyledText>& value) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    // Upper-cased at build time: "P&L" stays "P&L" and "Return" becomes "RETURN".
    StyledText heading(Glib::ustring(title).uppercase(), 9, Pango::Weight::MEDIUM,
                       Palette::textSecondary());
    column->append(heading.label());
    value = std::make_unique<StyledText>(11, Pango::Weight::SEMIBOLD);
    column->append(value->label());
    stats->append(*column);
  };
  stat("P&L", p.pnl);
  stat("Return", p.returnValue);
  stats->append(*spacer());
  inner->append(*stats);
  into.append(*card);
}

// The section holds both the empty text and the row list; update() shows one of them and hides the
// other.
void MenuBarView::buildSignals(Gtk::Box& into) {
  Parts& p = *parts_;
  auto* section = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
  StyledText title("TOP SIGNALS", 11, Pango::Weight::SEMIBOLD, Palette::textSecondary());
  section->append(title.label());
  p.noSignals = emptyText(MenuBarViewModel::noSignalsText);
  section->append(*p.noSignals);
  // Signal rows get a proportional detail font and the 24-pixel trailing column; watchlist rows
  // get a monospaced detail and 50 pixels.
  p.signalRows = std::make_unique<RowList>("nb-menubar-signal-", false);
  section->append(p.signalRows->widget());
  p.signals = section;
  into.append(*section);
}

void MenuBarView::buildWatchlist(Gtk::Box& into) {
  Parts& p = *parts_;
  auto* section = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  StyledText title("WATCHLIST", 11, Pango::Weight::SEMIBOLD, Palette::textSecondary());
  head->append(title.label());
  head->append(*spacer());
  auto* open = Gtk::make_managed<Gtk::Button>();
  open->set_name("nb-menubar-open-watchlist");
  open->add_css_class("nb-glance-plain");
  StyledText openText("Open →", 10, Pango::Weight::MEDIUM, Palette::accent());
  open->set_child(openText.label());
  AccessibleText::name(*open, "Open Watchlist");
  // Opens the watchlist link and raises the main window; the glance itself stays as it is.
  open->signal_clicked().connect([] { openWatchlist(); });
  head->append(*open);
  section->append(*head);
  p.noWatchlist = emptyText(MenuBarViewModel::noWatchlistText);
  section->append(*p.noWatchlist);
  p.watchlistRows = std::make_unique<RowList>("nb-menubar-watch-", true);
  section->append(p.watchlistRows->widget());
  p.watchlist = section;
  into.append(*section);
}

// Two buttons side by side, the dashboard one taking the spare width, over a one-line status that
// update() fills or hides.
void MenuBarView::buildFooter(Gtk::Box& into) {
  Parts& p = *parts_;
  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  pad(*buttons, 8, 8);
  auto* dashboard = Gtk::make_managed<Gtk::Button>();
  dashboard->set_name("nb-menubar-dashboard");
  dashboard->add_css_class("nb-glance-prominent");
  StyledText dashboardText("Open Dashboard", 11, Pango::Weight::SEMIBOLD, Color::white());
  dashboardText.label().set_xalign(0.5);
  dashboardText.label().set_margin_top(4);
  dashboardText.label().set_margin_bottom(4);
  dashboard->set_child(dashboardText.label());
  AccessibleText::name(*dashboard, "Open Dashboard");
  dashboard->set_hexpand(true);
  dashboard->signal_clicked().connect([] { openDashboard(); });
  buttons->append(*dashboard);

  auto* ask = Gtk::make_managed<Gtk::Button>();
  ask->set_name("nb-menubar-ask");
  ask->add_css_class("nb-glance-bordered");
  auto* askBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
  askBox->append(*symbol("sparkles", 12));
  StyledText askText("Ask NB", 11, Pango::Weight::MEDIUM, Palette::textPrimary());
  askBox->append(askText.label());
  ask->set_child(*askBox);
  AccessibleText::symbolAndText(*ask);
  ask->signal_clicked().connect([] { toggleAskPanel(); });
  buttons->append(*ask);
  p.ask = ask;
  footer->append(*buttons);

  // Created blank; update() shows it only when the view model gives a status of some kind.
  p.status = std::make_unique<StyledText>(9, Pango::Weight::NORMAL);
  Gtk::Label& line = p.status->label();
  line.set_name("nb-menubar-status");
  line.set_ellipsize(Pango::EllipsizeMode::END);
  line.set_single_line_mode(true);
  line.set_xalign(0.5);
  line.set_margin_start(12);
  line.set_margin_end(12);
  line.set_margin_bottom(2);
  footer->append(line);
  into.append(*footer);
}

// Reads everything afresh on each call, and the parts' own change checks leave unchanged labels
// untouched. Clearing the pending idle and the stale flag first means that a change announced
// during this update schedules another one.
void MenuBarView::update() {
  pendingUpdate_.disconnect();
  stale_ = false;
  Parts& p = *parts_;

  const bool loading = poller_.isLoading.get();
  p.spinner->set_visible(loading);
  // The spinner runs only while a portfolio refresh waits; otherwise it is stopped and hidden.
  if (loading) {
    p.spinner->start();
  } else {
    p.spinner->stop();
  }

  const MenuBarViewModel::Card c = MenuBarViewModel::card(poller_.snapshot.get());
  p.source->set(c.source, Palette::textSecondary());
  p.holdings->show(c.holdings, Palette::textSecondary());
  p.total->set(c.total, c.totalColor);
  p.returnBadge->set(c.returnText, c.returnColor);
  // The badge's background class follows its colour: a bearish return colour gives
  // nb-return-bearish.
  setTone(p.returnBadge->label(), "nb-return-", c.returnColor);
  p.pnl->set(c.pnl, c.pnlColor);
  // The same return text appears twice, in the badge and in the Return stat.
  p.returnValue->set(c.returnText, c.returnColor);

  const auto signals = MenuBarViewModel::signalRows(poller_.topSignals.get());
  // A section hidden by the settings is still updated, so it is current when it is switched back
  // on.
  p.signals->set_visible(settings_.menuBarShowSignals.get());
  p.noSignals->set_visible(signals.empty());
  p.signalRows->widget().set_visible(!signals.empty());
  // Runs even with no rows, so old rows leave the box while the empty text shows.
  p.signalRows->update(signals);

  const auto watchlist = MenuBarViewModel::watchlistRows(poller_.watchlist.get());
  p.watchlist->set_visible(settings_.menuBarShowWatchlist.get());
  p.noWatchlist->set_visible(watchlist.empty());
  p.watchlistRows->widget().set_visible(!watchlist.empty());
  p.watchlistRows->update(watchlist);

  const std::string help = MenuBarViewModel::assistantHelp(settings_.globalHotkeyEnabled.get());
  // The tooltip is set only when its text changes.
  if (p.ask->get_tooltip_text().raw() != help) p.ask->set_tooltip_text(help);

  // The current time is read at each update; the status line has no timer of its own and changes
  // only when an update runs.
  const auto status =
      MenuBarViewModel::statusLine(poller_.lastError.get(), poller_.lastSync.get(), Date::now());
  const bool error = status.kind == MenuBarViewModel::StatusLine::Kind::error;
  // Kind none hides the line; an error shows in the bearish colour, and any other kind in the
  // secondary colour.
  p.status->show(status.kind == MenuBarViewModel::StatusLine::Kind::none
                     ? std::nullopt
                     : std::optional<std::string>(status.text),
                 error ? Palette::bearish() : Palette::textSecondary());
}

// A ticker the model gives no link for does nothing, and the main window is not raised either; the
// result of openURL is ignored.
void MenuBarView::openStockDetail(const std::string& ticker) {
  const std::optional<URL> link = MenuBarViewModel::stockDetailLink(ticker);
  if (!link) return;
  (void)Workspace::shared().openURL(*link);
  bringMainWindowToFront();
}

// The main window is raised even when the link does not parse.
void MenuBarView::openWatchlist() {
  if (auto link = URL::parse(MenuBarViewModel::watchlistLink)) {
    (void)Workspace::shared().openURL(*link);
  }
  bringMainWindowToFront();
}

void MenuBarView::openDashboard() {
  if (auto link = URL::parse(MenuBarViewModel::dashboardLink)) {
    (void)Workspace::shared().openURL(*link);
  }
  bringMainWindowToFront();
}

// With no current application, nothing happens.
void MenuBarView::bringMainWindowToFront() {
  if (Application* app = Application::current()) app->activate();
}

// Hides the assistant's panel when one is visible; otherwise it starts showing it as a spawned
// task that is not awaited.
void MenuBarView::toggleAskPanel() {
  AskNBPanelController& panel = AskNBPanelController::shared();
  if (panel.hasVisiblePanel()) {
    panel.hide();
  } else {
    (void)spawn(panel.show());
  }
}

}  // namespace nb
