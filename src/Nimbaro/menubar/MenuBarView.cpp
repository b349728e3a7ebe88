#include "Nimbaro/menubar/MenuBarView.hpp"

#include <cstdio>

#include "Nimbaro/assistant/AskNBPanelController.hpp"
#include "Nimbaro/menubar/MenuBarPoller.hpp"
#include "Nimbaro/shell/Palette.hpp"
#include "Nimbaro/shell/SettingsStore.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/SymbolImage.hpp"
#include "platform/ui/Workspace.hpp"

namespace nb {

namespace {

std::string hex(const Color& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", static_cast<int>(c.r * 255 + 0.5),
                static_cast<int>(c.g * 255 + 0.5), static_cast<int>(c.b * 255 + 0.5));
  return buf;
}

std::string rgba(const Color& c, double alpha) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,%.2f)", static_cast<int>(c.r * 255 + 0.5),
                static_cast<int>(c.g * 255 + 0.5), static_cast<int>(c.b * 255 + 0.5), alpha);
  return buf;
}

// The tone classes of the colours a badge can have.
const char* toneName(const Color& c) {
  if (c == Palette::bullish()) return "bullish";
  if (c == Palette::bearish()) return "bearish";
  if (c == Palette::accent()) return "accent";
  return "neutral";
}

void installStyle() {
  static bool installed = false;
  if (installed) return;
  auto display = Gdk::Display::get_default();
  if (!display) return;
  installed = true;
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

// A label of one style: size in points (a point is a logical pixel here, as everywhere in the
// application's views), a weight, a colour, optionally the monospaced design.
Gtk::Label* text(const std::string& s, double points, Pango::Weight weight, const Color& color,
                 bool mono = false) {
  auto* label = Gtk::make_managed<Gtk::Label>(s);
  Pango::AttrList attributes;
  auto size = Pango::Attribute::create_attr_size_absolute(static_cast<int>(points * PANGO_SCALE));
  attributes.insert(size);
  auto bold = Pango::Attribute::create_attr_weight(weight);
  attributes.insert(bold);
  auto channel = [](double v) { return static_cast<guint16>(v * 65535 + 0.5); };
  auto foreground = Pango::Attribute::create_attr_foreground(channel(color.r), channel(color.g),
                                                             channel(color.b));
  attributes.insert(foreground);
  if (mono) {
    auto family = Pango::Attribute::create_attr_family("monospace");
    attributes.insert(family);
  }
  label->set_attributes(attributes);
  label->set_xalign(0);
  return label;
}

Gtk::Widget* spacer() {
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->set_hexpand(true);
  return box;
}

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

Gtk::Image* symbol(const char* name, int pixels) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(SymbolImage::iconNameOrFallback(name));
  image->set_pixel_size(pixels);
  return image;
}

}  // namespace

MenuBarView::MenuBarView(MenuBarPoller& poller, SettingsStore& settings)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), poller_(poller), settings_(settings) {
  installStyle();
  add_css_class("nb-glance");
  set_size_request(MenuBarViewModel::width, MenuBarViewModel::height);
  // Scrolls with the wheel and touchpad but draws no scroll indicator.
  scroll_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
  scroll_.set_vexpand(true);
  pad(content_, 12, 12);
  scroll_.set_child(content_);
  append(headerPart_);
  append(*divider("nb-glance-divider"));
  append(scroll_);
  append(*divider("nb-glance-divider"));
  append(footerPart_);
  // The models say that they will change; the redraw reads them once the change has landed.
  observers_.push_back(poller_.objectWillChange.connect([this] { scheduleRedraw(); }));
  observers_.push_back(settings_.objectWillChange.connect([this] { scheduleRedraw(); }));
  redraw();
}

MenuBarView::~MenuBarView() {
  pendingRedraw_.disconnect();
  // The parts are members: take them out of the tree before they go.
  scroll_.unset_child();
  while (Gtk::Widget* child = get_first_child()) remove(*child);
}

void MenuBarView::scheduleRedraw() {
  if (pendingRedraw_.connected()) return;
  pendingRedraw_ = Glib::signal_idle().connect([this] {
    redraw();
    return false;
  });
}

void MenuBarView::redraw() {
  pendingRedraw_.disconnect();
  // The frame stays; only what is inside the three parts is made again, so the scroll area
  // keeps its position across refreshes.
  for (Gtk::Box* part : {&headerPart_, &content_, &footerPart_}) {
    while (Gtk::Widget* child = part->get_first_child()) part->remove(*child);
  }
  headerPart_.append(*header());
  content_.append(*portfolioCard());
  if (settings_.menuBarShowSignals.get()) content_.append(*signalsSection());
  if (settings_.menuBarShowWatchlist.get()) content_.append(*watchlistSection());
  footerPart_.append(*footer());
}

Gtk::Widget* MenuBarView::header() {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  pad(*box, 12, 8);
  auto* chart = symbol("chart.line.uptrend.xyaxis", 16);
  chart->add_css_class("nb-glance-accent");
  box->append(*chart);
  box->append(*text("Nimbaro", 13, Pango::Weight::SEMIBOLD, Palette::textPrimary()));
  box->append(*spacer());
  if (poller_.isLoading.get()) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("nb-menubar-spinner");
    spinner->add_css_class("nb-glance-spinner");
    spinner->set_size_request(8, 8);
    pad(*spinner, 2, 2);  // half the small spinner, in a 12 x 12 frame
    spinner->start();
    box->append(*spinner);
  }
  auto* refresh = Gtk::make_managed<Gtk::Button>();
  refresh->set_name("nb-menubar-refresh");
  refresh->add_css_class("nb-glance-plain");
  refresh->set_child(*symbol("arrow.clockwise", 14));
  refresh->set_tooltip_text("Refresh now");
  refresh->signal_clicked().connect([this] { poller_.refreshNow(); });
  box->append(*refresh);
  return box;
}

Gtk::Widget* MenuBarView::portfolioCard() {
  const MenuBarViewModel::Card c = MenuBarViewModel::card(poller_.snapshot.get());
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
  card->add_css_class("nb-glance-surface");
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
  pad(*inner, 12, 12);
  card->append(*inner);

  // The first two rows line their texts up on the first baseline.
  auto onBaseline = [](Gtk::Widget* w) {
    w->set_valign(Gtk::Align::BASELINE);
    return w;
  };
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  top->append(*onBaseline(text(c.source, 11, Pango::Weight::SEMIBOLD, Palette::textSecondary())));
  top->append(*spacer());
  if (c.holdings) {
    top->append(
        *onBaseline(text(*c.holdings, 10, Pango::Weight::NORMAL, Palette::textSecondary())));
  }
  inner->append(*top);

  auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  auto* total = text(c.total, 22, Pango::Weight::BOLD, c.totalColor);
  total->set_name("nb-menubar-total");
  middle->append(*onBaseline(total));
  middle->append(*spacer());
  auto* badge = text(c.returnText, 12, Pango::Weight::SEMIBOLD, c.returnColor);
  badge->add_css_class(std::string("nb-return-") + toneName(c.returnColor));
  middle->append(*onBaseline(badge));
  inner->append(*middle);

  auto* stats = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  auto stat = [&](const char* title, const std::string& value, const Color& color) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    column->append(*text(Glib::ustring(title).uppercase(), 9, Pango::Weight::MEDIUM,
                         Palette::textSecondary()));
    column->append(*text(value, 11, Pango::Weight::SEMIBOLD, color));
    stats->append(*column);
  };
  stat("P&L", c.pnl, c.pnlColor);
  stat("Return", c.returnText, c.returnColor);
  stats->append(*spacer());
  inner->append(*stats);
  return card;
}

Gtk::Widget* MenuBarView::row(const MenuBarViewModel::Row& r, const std::string& name,
                              bool monospacedDetail) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_name(name);
  button->add_css_class("nb-glance-row");
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  pad(*box, 12, 8);
  auto* ticker = text(r.ticker, 12, Pango::Weight::SEMIBOLD, Palette::textPrimary(), true);
  ticker->set_size_request(60, -1);
  box->append(*ticker);
  if (r.detail) {
    auto* detail =
        text(*r.detail, 11, Pango::Weight::NORMAL, Palette::textSecondary(), monospacedDetail);
    detail->set_ellipsize(Pango::EllipsizeMode::END);
    detail->set_single_line_mode(true);
    detail->set_hexpand(false);
    box->append(*detail);
  }
  box->append(*spacer());
  if (r.badge) {
    auto* badge = text(*r.badge, 10, Pango::Weight::SEMIBOLD, r.badgeColor);
    badge->add_css_class(std::string("nb-badge-") + toneName(r.badgeColor));
    badge->set_valign(Gtk::Align::CENTER);
    box->append(*badge);
  }
  if (r.trailing) {
    auto* trailing = text(*r.trailing, 10, Pango::Weight::MEDIUM, r.trailingColor, true);
    trailing->set_xalign(1);
    trailing->set_size_request(monospacedDetail ? 50 : 24, -1);
    box->append(*trailing);
  }
  button->set_child(*box);
  const std::string t = r.ticker;
  button->signal_clicked().connect([t] { openStockDetail(t); });
  return button;
}

Gtk::Widget* MenuBarView::list(const std::vector<MenuBarViewModel::Row>& rows,
                               const std::string& prefix, bool monospacedDetail) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
  box->add_css_class("nb-glance-surface");
  box->set_overflow(Gtk::Overflow::HIDDEN);
  for (const MenuBarViewModel::Row& r : rows) {
    box->append(*row(r, prefix + r.ticker, monospacedDetail));
    if (r.dividerBelow) box->append(*divider("nb-glance-row-divider"));
  }
  return box;
}

Gtk::Widget* MenuBarView::signalsSection() {
  auto* section = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
  section->append(*text("TOP SIGNALS", 11, Pango::Weight::SEMIBOLD, Palette::textSecondary()));
  const auto rows = MenuBarViewModel::signalRows(poller_.topSignals.get());
  if (rows.empty()) {
    auto* empty =
        text(MenuBarViewModel::noSignalsText, 11, Pango::Weight::NORMAL, Palette::textSecondary());
    empty->set_margin_top(8);
    empty->set_margin_bottom(8);
    empty->set_wrap(true);
    section->append(*empty);
  } else {
    section->append(*list(rows, "nb-menubar-signal-", false));
  }
  return section;
}

Gtk::Widget* MenuBarView::watchlistSection() {
  auto* section = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  head->append(*text("WATCHLIST", 11, Pango::Weight::SEMIBOLD, Palette::textSecondary()));
  head->append(*spacer());
  auto* open = Gtk::make_managed<Gtk::Button>();
  open->set_name("nb-menubar-open-watchlist");
  open->add_css_class("nb-glance-plain");
  open->set_child(*text("Open →", 10, Pango::Weight::MEDIUM, Palette::accent()));
  open->signal_clicked().connect([] { openWatchlist(); });
  head->append(*open);
  section->append(*head);
  const auto rows = MenuBarViewModel::watchlistRows(poller_.watchlist.get());
  if (rows.empty()) {
    auto* empty = text(MenuBarViewModel::noWatchlistText, 11, Pango::Weight::NORMAL,
                       Palette::textSecondary());
    empty->set_margin_top(8);
    empty->set_margin_bottom(8);
    empty->set_wrap(true);
    section->append(*empty);
  } else {
    section->append(*list(rows, "nb-menubar-watch-", true));
  }
  return section;
}

Gtk::Widget* MenuBarView::footer() {
  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  pad(*buttons, 8, 8);
  auto* dashboard = Gtk::make_managed<Gtk::Button>();
  dashboard->set_name("nb-menubar-dashboard");
  dashboard->add_css_class("nb-glance-prominent");
  auto* dashboardText = text("Open Dashboard", 11, Pango::Weight::SEMIBOLD, Color::white());
  dashboardText->set_xalign(0.5);
  dashboardText->set_margin_top(4);
  dashboardText->set_margin_bottom(4);
  dashboard->set_child(*dashboardText);
  dashboard->set_hexpand(true);
  dashboard->signal_clicked().connect([] { openDashboard(); });
  buttons->append(*dashboard);

  auto* ask = Gtk::make_managed<Gtk::Button>();
  ask->set_name("nb-menubar-ask");
  ask->add_css_class("nb-glance-bordered");
  auto* askBox = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
  askBox->append(*symbol("sparkles", 12));
  askBox->append(*text("Ask NB", 11, Pango::Weight::MEDIUM, Palette::textPrimary()));
  ask->set_child(*askBox);
  ask->set_tooltip_text(MenuBarViewModel::assistantHelp(settings_.globalHotkeyEnabled.get()));
  ask->signal_clicked().connect([] { toggleAskPanel(); });
  buttons->append(*ask);
  footer->append(*buttons);

  const auto status =
      MenuBarViewModel::statusLine(poller_.lastError.get(), poller_.lastSync.get(), Date::now());
  if (status.kind != MenuBarViewModel::StatusLine::Kind::none) {
    const bool error = status.kind == MenuBarViewModel::StatusLine::Kind::error;
    auto* line = text(status.text, 9, Pango::Weight::NORMAL,
                      error ? Palette::bearish() : Palette::textSecondary());
    line->set_name("nb-menubar-status");
    line->set_ellipsize(Pango::EllipsizeMode::END);
    line->set_single_line_mode(true);
    line->set_xalign(0.5);
    line->set_margin_start(12);
    line->set_margin_end(12);
    line->set_margin_bottom(2);
    footer->append(*line);
  }
  return footer;
}

void MenuBarView::openStockDetail(const std::string& ticker) {
  const std::optional<URL> link = MenuBarViewModel::stockDetailLink(ticker);
  if (!link) return;
  (void)Workspace::shared().openURL(*link);
  bringMainWindowToFront();
}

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

void MenuBarView::bringMainWindowToFront() {
  if (Application* app = Application::current()) app->activate();
}

void MenuBarView::toggleAskPanel() {
  AskNBPanelController& panel = AskNBPanelController::shared();
  if (panel.hasVisiblePanel()) {
    panel.hide();
  } else {
    (void)spawn(panel.show());
  }
}

}  // namespace nb
