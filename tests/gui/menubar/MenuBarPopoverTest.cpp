// The menu-bar glance as a user meets it: a tray clicks the status item over the session bus,
// the popover opens under the click and fills from the local service; its loading, filled,
// error and empty states are drawn and saved; its rows and buttons open their pages in the
// application's web view; Escape and a click into another window put it away.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <pango/pango.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/base/SettingsStore.hpp"
#include "Nimbaro/menubar/MenuBarController.hpp"
#include "Nimbaro/menubar/MenuBarPoller.hpp"
#include "Nimbaro/menubar/MenuBarPopoverWindow.hpp"
#include "Nimbaro/menubar/PortfolioSnapshotCache.hpp"
#include "Nimbaro/service/APIClient.hpp"
#include "Nimbaro/shell/NimbaroApp.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "gui/app/WindowManagerProperties.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/DefaultsSuite.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/log/Logger.hpp"
#include "platform/net/URLSession.hpp"
#include "platform/statusitem/StatusItem.hpp"
#include "platform/ui/Workspace.hpp"
#include "platform/web/FakeWebView.hpp"
#include "support/AccessibilityTree.hpp"
#include "support/GuiTest.hpp"
#include "support/LocalService.hpp"
#include "support/LocalServiceClient.hpp"
#include "support/Screenshot.hpp"
#include "support/StandInWatcher.hpp"
#include "support/WidgetTree.hpp"
#include "support/XScreen.hpp"

// Last: Xlib defines macros (Bool, Status) that clash with names above.
#include <gdk/x11/gdkx.h>

namespace nb {
namespace {

using namespace std::chrono_literals;
using test::GuiTest;

constexpr const char* kUser = "user_2nbTestTrader";  // the local service's signed-in trader

// The brand colours as the glance must draw them.
constexpr const char* kTextPrimary = "#E6EDF3";
constexpr const char* kTextSecondary = "#8B949E";
constexpr const char* kAccent = "#EA580C";
constexpr const char* kBullish = "#22C55E";
constexpr const char* kBearish = "#EF4444";
constexpr const char* kNeutral = "#9CA3AF";

// Where the tray reports the click: near the top right of the 1920-wide screen.
constexpr int kClickX = 1800;
constexpr int kClickY = 12;

using test::findAll;
using test::xdotool;

Gtk::Widget* named(Gtk::Widget& root, const std::string& name) {
  for (Gtk::Widget* w : findAll<Gtk::Widget>(root)) {
    if (w->get_name().raw() == name && w->is_drawable()) return w;
  }
  return nullptr;
}

// The texts of the labels on screen under `root`, in tree order.
std::vector<std::string> shownTexts(Gtk::Widget& root) {
  std::vector<std::string> out;
  for (Gtk::Label* l : findAll<Gtk::Label>(root)) {
    if (l->is_drawable()) out.push_back(l->get_text());
  }
  return out;
}

Gtk::Label* labelShowing(Gtk::Widget& root, const std::string& text) {
  for (Gtk::Label* l : findAll<Gtk::Label>(root)) {
    if (l->is_drawable() && l->get_text().raw() == text) return l;
  }
  return nullptr;
}

bool shows(Gtk::Widget& root, const std::string& text) {
  return labelShowing(root, text) != nullptr;
}

// The colour the label's text is drawn in, "#RRGGBB"; empty when it sets none of its own.
std::string textColor(Gtk::Label& label) {
  PangoAttrList* attributes = pango_layout_get_attributes(gtk_label_get_layout(label.gobj()));
  if (!attributes) return {};
  std::string out;
  GSList* list = pango_attr_list_get_attributes(attributes);
  for (GSList* i = list; i; i = i->next) {
    auto* a = static_cast<PangoAttribute*>(i->data);
    if (a->klass->type != PANGO_ATTR_FOREGROUND) continue;
    const PangoColor& c = reinterpret_cast<PangoAttrColor*>(a)->color;
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.red >> 8, c.green >> 8, c.blue >> 8);
    out = buf;
  }
  g_slist_free_full(list, reinterpret_cast<GDestroyNotify>(pango_attribute_destroy));
  return out;
}

std::string colorOf(Gtk::Widget& root, const std::string& text) {
  Gtk::Label* l = labelShowing(root, text);
  return l ? textColor(*l) : "(not shown: " + text + ")";
}

// A click, delivered at once (activate() would press the button for a moment first).
void click(Gtk::Widget* button) {
  ASSERT_TRUE(button);
  g_signal_emit_by_name(button->gobj(), "clicked");
}

class MenuBarPopoverTest : public GuiTest {
 protected:
  static void SetUpTestSuite() { service_ = std::make_unique<test::LocalService>(); }
  static void TearDownTestSuite() { service_.reset(); }

  void SetUp() override {
    GuiTest::SetUp();
    std::filesystem::create_directories(test::artifactsDir("menubar"));
    service_->reset();
    // The numbers follow the user's locale; this test reads them in US English.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    savedBundle_ = Bundle::main().settings();
    Bundle::main().overrideServiceBaseURL(service_->baseURL());

    const std::string id = UUID::random().uuidString();
    shared = DefaultsSuite::open("nb.test.glance." + id);
    settings =
        std::make_unique<SettingsStore>(DefaultsSuite::open("nb.test.glance.settings." + id));
    client = test::localServiceClient(*service_);
    page = FakeWebView::make();
    page->setResponder([this](const FakeWebView::Evaluation&) {
      return std::optional<FakeWebView::Answer>(FakeWebView::Answer::result(JSValue::string(user)));
    });
    webState.setWebView(page);
    // Our own links reach the main window's handler, as the application installs it.
    Workspace::shared().setOwnScheme("nimbaro", [this](const URL& link) {
      links.push_back(link.absoluteString());
      NimbaroApp::handleOpenURL(link, webState, [this] { ++activations; });
    });
  }

  void TearDown() override {
    if (popover) popover->hide();
    service_->reset();  // ends every answer the service still holds back
    if (poller) {
      poller->stop();
      EXPECT_TRUE(runMainLoopUntil([&] { return !poller->isLoading.get(); })) << "the poller stops";
    }
    controller.reset();
    watcher.reset();
    popover.reset();
    drainMainLoop();
    poller.reset();
    Workspace::shared().setOwnScheme("nimbaro", [](const URL&) {});
    webState.setWebView(nullptr);
    client.reset();
    GuiTest::TearDown();
    Bundle::main().overrideSettings(savedBundle_);
  }

  // The application's menu-bar pieces on this test's models, with the item shown by the
  // stand-in tray. The poller starts by itself: the menu-bar switch is on.
  void startMenuBar() {
    cache = std::make_unique<PortfolioSnapshotCache>(*shared);
    auto services = MenuBarPoller::Services::forClient(*client, shared);
    services.dashboardView = [this]() -> std::shared_ptr<WebView> { return page; };
    poller = MenuBarPoller::make(*settings, *cache, std::move(services));
    popover = std::make_unique<MenuBarPopoverWindow>(*poller, *settings);
    watcher = std::make_unique<test::StandInWatcher>();
    ASSERT_TRUE(runMainLoopUntil([&] { return watcher->ready(); }));
    controller = std::make_unique<MenuBarController>(
        *settings, *poller, std::make_unique<StatusItem>(Bundle::main().bundleIdentifier()),
        [this](int x, int y, const std::optional<std::string>& token) {
          clickTokens.push_back(token);
          popover->toggleAt(x, y, token);
        });
    ASSERT_TRUE(runMainLoopUntil([&] { return controller->isItemVisible(); }));
    ASSERT_EQ(watcher->registered().size(), 1u);
  }

  std::string item() const { return watcher->registered().front(); }

  unsigned long xid() { return GDK_SURFACE_XID(window().get_surface()->gobj()); }

  // Waits until the glance has the keyboard: GTK has it as the active window and the window
  // manager as its active window (the window manager hands the X input focus to a child
  // window that GTK keeps for it, not to the glance's own window).
  bool waitForTheFocus() {
    return runMainLoopUntil([&] { return window().is_active(); }) &&
           runMainLoopUntil(test::wm::throttled([&] { return test::wm::activeWindow() == xid(); }));
  }

  // A click on the tray item, as the tray host sends it.
  void clickTrayItem() {
    ASSERT_TRUE(watcher->activate(item(), kClickX, kClickY));
    drainMainLoop();
  }

  void openFromTray() {
    ASSERT_FALSE(popover->isVisible());
    clickTrayItem();
    ASSERT_TRUE(
        runMainLoopUntil([&] { return window().get_mapped() && window().get_width() > 0; }));
  }

  Gtk::Window& window() { return popover->window(); }
  // The activation token each click on the item came with, in order.
  std::vector<std::optional<std::string>> clickTokens;

  std::size_t portfolioRequests() const {
    return service_->requests("/api/portfolio/snapshot").size();
  }

  // Presses the refresh button (or starts a refresh the given way) and waits until the
  // portfolio, the top signals and the watchlist have all come back and the glance shows them.
  void refreshAll(const std::function<void()>& start = {}) {
    int published[3] = {-1, -1, -1};  // each subscription hears the current value first
    std::vector<Subscription> heard;
    heard.push_back(poller->snapshot.subscribe([&](const PortfolioSnapshot&) { ++published[0]; }));
    heard.push_back(
        poller->topSignals.subscribe([&](const std::vector<SignalRow>&) { ++published[1]; }));
    heard.push_back(
        poller->watchlist.subscribe([&](const std::vector<WatchlistRow>&) { ++published[2]; }));
    // Each piece has come back once it is published; its request is counted too, for a
    // refresh that fails.
    const char* paths[3] = {"/api/portfolio/snapshot", "/api/data/signals-overlay",
                            "/api/watchlists"};
    std::size_t asked[3];
    for (int i = 0; i < 3; ++i) asked[i] = service_->requests(paths[i]).size();
    if (start) {
      start();
    } else {
      click(named(window(), "nb-menubar-refresh"));
    }
    ASSERT_TRUE(runMainLoopUntil([&] {
      for (int i = 0; i < 3; ++i) {
        if (published[i] <= 0 && service_->requests(paths[i]).size() <= asked[i]) return false;
      }
      return !poller->isLoading.get();
    }));
    drainMainLoop();
  }

  // Fills the glance from the service's sample account. A second refresh matches the
  // watchlist against the top signals the first one brought into the cache.
  void fill() {
    ASSERT_TRUE(runMainLoopUntil([&] { return !poller->isLoading.get(); }));
    refreshAll();
    refreshAll();
    ASSERT_TRUE(poller->watchlist.get().front().signal.has_value());
    ASSERT_TRUE(shows(window(), "$184,231"));
  }

  void screenshot(const std::string& name) {
    drainMainLoop();
    EXPECT_TRUE(test::saveScreenshot(window(), test::artifactsDir("menubar") / (name + ".png")))
        << name;
  }

  // Moves the real pointer over the middle of a widget of the glance.
  void pointerTo(Gtk::Widget& widget) {
    const std::optional<test::ScreenPoint> at = test::screenMiddle(widget);
    ASSERT_TRUE(at);
    xdotool("mousemove --sync " + std::to_string(at->x) + " " + std::to_string(at->y));
  }

  Gtk::ScrolledWindow& scrollArea() {
    auto areas = findAll<Gtk::ScrolledWindow>(window());
    EXPECT_EQ(areas.size(), 1u);
    return *areas.at(0);
  }

  // Whether the widget of that name is wholly in sight in the scroll area.
  bool inSight(const std::string& name) {
    Gtk::Widget* widget = named(window(), name);
    Gtk::ScrolledWindow& area = scrollArea();
    double top = 0;
    double bottom = 0;
    double x = 0;
    return widget && widget->translate_coordinates(area, 0, 0, x, top) &&
           widget->translate_coordinates(area, 0, widget->get_height(), x, bottom) && top >= 0 &&
           bottom <= area.get_height();
  }

  // Turns the mouse wheel over the glance's scroll area until the widget is in sight.
  void scrollIntoView(const std::string& name) {
    Gtk::Widget* widget = named(window(), name);
    ASSERT_TRUE(widget) << name;
    if (!widget->is_ancestor(scrollArea())) return;  // the header and the footer stay put
    for (int turn = 0; turn < 20 && !inSight(name); ++turn) {
      const double before = scrollArea().get_vadjustment()->get_value();
      pointerTo(scrollArea());
      xdotool("click 5");
      ASSERT_TRUE(runMainLoopUntil([&] {
        return scrollArea().get_vadjustment()->get_value() > before;
      })) << "the wheel scrolls the glance";
      drainMainLoop();
    }
    ASSERT_TRUE(inSight(name)) << name;
  }

  // Clicks the middle of a widget of the glance with the real pointer.
  void pointerClick(const std::string& name) {
    scrollIntoView(name);
    Gtk::Widget* widget = named(window(), name);
    ASSERT_TRUE(widget);
    pointerTo(*widget);
    xdotool("click 1");
  }

  static inline std::unique_ptr<test::LocalService> service_;
  LogCapture log;
  BuildSettings savedBundle_;
  std::string user = kUser;
  std::shared_ptr<DefaultsSuite> shared;
  std::unique_ptr<SettingsStore> settings;
  std::unique_ptr<APIClient> client;
  std::shared_ptr<FakeWebView> page;
  WebState webState;
  std::vector<std::string> links;
  int activations = 0;
  std::unique_ptr<PortfolioSnapshotCache> cache;
  std::shared_ptr<MenuBarPoller> poller;
  std::unique_ptr<MenuBarPopoverWindow> popover;
  std::unique_ptr<test::StandInWatcher> watcher;
  std::unique_ptr<MenuBarController> controller;
};

// First launch against a slow service: the empty snapshot and a spinner; then the sample
// account's portfolio, top signals and watchlist in the glance's formats and colours.
TEST_F(MenuBarPopoverTest, TheTrayClickOpensTheGlanceWhichFillsFromTheService) {
  for (const char* path :
       {"/api/portfolio/snapshot", "/api/data/signals-overlay", "/api/watchlists"}) {
    service_->fail(path, {{"mode", "hang"}});
  }
  startMenuBar();
  EXPECT_EQ(watcher->stringProperty(item(), "XAyatanaLabel"), "") << "the chart symbol alone";
  // Not installed: the tray finds the application's icon next to the program.
  const auto icons = watcher->stringProperty(item(), "IconThemePath");
  ASSERT_TRUE(icons);
  EXPECT_EQ(std::filesystem::path(*icons),
            std::filesystem::path(NB_BINARY_DIR) / "share" / "icons");
  EXPECT_TRUE(
      std::filesystem::exists(std::filesystem::path(*icons) / "hicolor" / "scalable" / "apps" /
                              (*watcher->stringProperty(item(), "IconName") + ".svg")));
  openFromTray();
  EXPECT_EQ(window().get_width(), 340);
  EXPECT_EQ(window().get_height(), 480);
  EXPECT_FALSE(window().get_decorated());
  // A panel of the tray, as the window manager has it: a utility window kept above, with no
  // entry in the taskbar, the pager or the window switcher.
  EXPECT_EQ(test::wm::windowType(xid()), std::vector<std::string>{"_NET_WM_WINDOW_TYPE_UTILITY"});
  EXPECT_TRUE(runMainLoopUntil(test::wm::throttled([&] {
    return test::wm::hasState(xid(), "_NET_WM_STATE_ABOVE") &&
           test::wm::hasState(xid(), "_NET_WM_STATE_SKIP_TASKBAR") &&
           test::wm::hasState(xid(), "_NET_WM_STATE_SKIP_PAGER");
  }))) << testing::PrintToString(test::wm::state(xid()));
  // Under the click, inside the screen: centred on x 1800 would cross the right edge.
  EXPECT_EQ(test::screenOrigin(window()), (test::ScreenPoint{1580, 16}));

  ASSERT_TRUE(runMainLoopUntil([&] { return poller->isLoading.get(); }));
  ASSERT_TRUE(runMainLoopUntil([&] { return named(window(), "nb-menubar-spinner"); }));
  for (const char* text :
       {"Nimbaro", "\u2014", "$0.00", "0.00%", "P&L", "RETURN", "TOP SIGNALS",
        "No signals yet \u2014 check back at market open.", "WATCHLIST", "Open \u2192",
        "No watchlist yet \u2014 add tickers in the dashboard.", "Open Dashboard", "Ask NB"}) {
    EXPECT_TRUE(shows(window(), text)) << text;
  }
  EXPECT_FALSE(named(window(), "nb-menubar-status")) << "never synced, no error";
  EXPECT_FALSE(shows(window(), "0 holdings"));
  EXPECT_EQ(colorOf(window(), "$0.00"), kTextSecondary) << "a total of exactly 0";
  EXPECT_EQ(colorOf(window(), "Nimbaro"), kTextPrimary);
  EXPECT_EQ(colorOf(window(), "Open \u2192"), kAccent);
  const auto zeros = findAll<Gtk::Label>(window());
  std::vector<std::string> zeroColors;
  for (Gtk::Label* l : zeros) {
    if (l->is_drawable() && (l->get_text() == "$0.00" || l->get_text() == "0.00%")) {
      zeroColors.push_back(textColor(*l));
    }
  }
  // Total, return badge, P&L (bullish from 0 up), Return (neutral at 0).
  EXPECT_EQ(zeroColors, (std::vector<std::string>{kTextSecondary, kNeutral, kBullish, kNeutral}));
  EXPECT_EQ(named(window(), "nb-menubar-ask")->get_tooltip_text(),
            "Open Ask NB launcher (Shift+Ctrl+Space)");
  EXPECT_EQ(named(window(), "nb-menubar-refresh")->get_tooltip_text(), "Refresh now");
  screenshot("1-loading");

  // The held-back answers end as failures: those of the loops' first turn and those of the
  // opening.
  service_->reset();
  ASSERT_TRUE(runMainLoopUntil([&] {
    return log.countContaining("portfolio fetch failed: ") == 2 &&
           log.countContaining("signals fetch failed: ") == 2 &&
           log.countContaining("watchlist fetch failed: ") == 2;
  }));
  fill();
  // The poller's own loop may start its next refresh meanwhile (every 30 s in market hours):
  // the spinner goes once that one has come back too.
  EXPECT_TRUE(runMainLoopUntil([&] { return !named(window(), "nb-menubar-spinner"); }));
  for (const char* text : {"Interactive Brokers", "12 holdings", "$184,231", "$2,314.20"}) {
    EXPECT_TRUE(shows(window(), text)) << text;
  }
  EXPECT_EQ(colorOf(window(), "$184,231"), kTextPrimary);
  EXPECT_EQ(colorOf(window(), "$2,314.20"), kBullish);
  const auto shown = shownTexts(window());
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "+12.84%"), 2) << "the badge and Return";
  EXPECT_EQ(colorOf(window(), "+12.84%"), kBullish);

  // The first five top signals by score, then the first list's tickers with their signals.
  struct RowCase {
    const char* widget;
    std::vector<std::string> texts;
    std::vector<std::string> colors;
  };
  const RowCase rows[] = {
      {"nb-menubar-signal-NVDA",
       {"NVDA", "NVIDIA Corp.", "STRONG BUY", "9"},
       {kTextPrimary, kTextSecondary, kBullish, kTextSecondary}},
      {"nb-menubar-signal-AAPL", {"AAPL", "Apple Inc.", "BUY", "7"}, {}},
      {"nb-menubar-signal-AMD", {"AMD", "Advanced Micro Devices", "BUY", "7"}, {}},
      {"nb-menubar-signal-COST", {"COST", "Costco Wholesale", "BUY", "6"}, {}},
      {"nb-menubar-signal-MSFT",
       {"MSFT", "Microsoft Corp.", "HOLD", "5"},
       {kTextPrimary, kTextSecondary, kNeutral, kTextSecondary}},
      {"nb-menubar-watch-AAPL",
       {"AAPL", "$227.48", "BUY", "+1.32%"},
       {kTextPrimary, kTextSecondary, kBullish, kBullish}},
      {"nb-menubar-watch-MSFT",
       {"MSFT", "$415.10", "HOLD", "-0.42%"},
       {kTextPrimary, kTextSecondary, kNeutral, kBearish}},
      {"nb-menubar-watch-NVDA", {"NVDA", "$131.26", "STRONG BUY", "+3.87%"}, {}},
      {"nb-menubar-watch-COST", {"COST", "$889.00", "BUY", "+0.12%"}, {}},
  };
  for (const RowCase& r : rows) {
    SCOPED_TRACE(r.widget);
    Gtk::Widget* row = named(window(), r.widget);
    ASSERT_TRUE(row);
    EXPECT_EQ(shownTexts(*row), r.texts);
    if (r.colors.empty()) continue;
    std::vector<std::string> colors;
    for (Gtk::Label* l : findAll<Gtk::Label>(*row)) colors.push_back(textColor(*l));
    EXPECT_EQ(colors, r.colors);
  }
  EXPECT_FALSE(named(window(), "nb-menubar-signal-AMZN")) << "five rows at most";
  Gtk::Label* status = dynamic_cast<Gtk::Label*>(named(window(), "nb-menubar-status"));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->get_text().substr(0, 12), "Last update ");
  EXPECT_EQ(textColor(*status), kTextSecondary);
  EXPECT_EQ(watcher->stringProperty(item(), "XAyatanaLabel"), "\u25b2 +12.8%");
  screenshot("2-filled");
}

// On a Wayland desktop with a tray that shows menus: the item's menu opens the glance and
// carries the glance's own commands; a click on the item opens and closes it as well.
TEST_F(MenuBarPopoverTest, TheTrayMenuAndTheTrayClickOpenTheGlanceOnWayland) {
  startMenuBar();
  std::vector<std::string> ran;
  controller->item().setMenu(MenuBarController::menuEntries(
      [this] { popover->isVisible() ? popover->hide() : popover->show(0, 0); },
      [&] { ran.push_back("dashboard"); }, [&] { ran.push_back("ask"); }));
  const auto menu = watcher->menu(item());
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->size(), 3u);
  EXPECT_EQ(menu->at(0).second, "Open Glance");
  EXPECT_EQ(menu->at(1).second, "Open Dashboard");
  EXPECT_EQ(menu->at(2).second, "Ask NB");
  ASSERT_TRUE(watcher->clickMenuEntry(item(), menu->at(0).first));
  ASSERT_TRUE(runMainLoopUntil([&] { return window().get_mapped() && window().get_width() > 0; }));
  EXPECT_EQ(window().get_width(), 340);
  EXPECT_EQ(window().get_height(), 480);
  fill();
  EXPECT_TRUE(test::saveDesktopScreenshot(test::artifactsDir("menubar") / "wayland-glance.png"));
  ASSERT_TRUE(watcher->clickMenuEntry(item(), menu->at(2).first));
  ASSERT_TRUE(runMainLoopUntil([&] { return !ran.empty(); }));
  EXPECT_EQ(ran, std::vector<std::string>{"ask"});
  clickTrayItem();
  EXPECT_TRUE(runMainLoopUntil([&] { return !popover->isVisible(); }));
  clickTrayItem();
  EXPECT_TRUE(runMainLoopUntil([&] { return window().get_mapped(); }));
  popover->hide();
}

// A tray such as KDE's hands the item an xdg-activation token just before each click: the
// glance comes forward with the click that follows, and with that one alone. A token that no
// click follows lapses, so a later click does not bring a stale one.
TEST_F(MenuBarPopoverTest, TheTraysActivationTokenGoesWithTheNextClickAloneOnWayland) {
  startMenuBar();
  ASSERT_TRUE(watcher->provideActivationToken(item(), "tray-token-1"));
  openFromTray();
  ASSERT_TRUE(watcher->click(item(), "SecondaryActivate", kClickX, kClickY));
  ASSERT_TRUE(runMainLoopUntil([&] { return !popover->isVisible(); }));
  ASSERT_TRUE(watcher->provideActivationToken(item(), "tray-token-2"));
  ASSERT_TRUE(watcher->click(item(), "ContextMenu", kClickX, kClickY));
  ASSERT_TRUE(runMainLoopUntil([&] { return window().get_mapped(); }));
  clickTrayItem();
  ASSERT_TRUE(runMainLoopUntil([&] { return !popover->isVisible(); }));

  ASSERT_TRUE(watcher->provideActivationToken(item(), "tray-token-3"));
  const auto lapsed = std::chrono::steady_clock::now() + StatusItem::activationTokenLifetime;
  ASSERT_TRUE(runMainLoopUntil([&] { return std::chrono::steady_clock::now() > lapsed + 200ms; },
                               StatusItem::activationTokenLifetime + 5s));
  openFromTray();
  EXPECT_EQ(clickTokens,
            (std::vector<std::optional<std::string>>{"tray-token-1", std::nullopt, "tray-token-2",
                                                     std::nullopt, std::nullopt}));
  popover->hide();
}

TEST_F(MenuBarPopoverTest, BadAnswersKeepTheLastGoodDataWithTheErrorText) {
  startMenuBar();
  openFromTray();
  fill();
  screenshot("3-before-errors");

  struct Case {
    const char* name;
    nlohmann::json rule;
    std::optional<std::string> error;  // how the error text starts; none: no error
  };
  const Case cases[] = {
      {"server-error", {{"status", 503}, {"body", "maintenance"}}, "HTTP 503 \u2014 maintenance"},
      {"not-json", {{"mode", "not-json"}}, "Decode failed: "},
      {"wrong-shape", {{"mode", "wrong-shape"}}, "Decode failed: "},
      // Signed out is no error of the glance: the last update shows again.
      {"signed-out", {{"status", 401}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_->reset();
    for (const char* path :
         {"/api/portfolio/snapshot", "/api/data/signals-overlay", "/api/watchlists"}) {
      service_->fail(path, c.rule);
    }
    const std::size_t before = portfolioRequests();
    click(named(window(), "nb-menubar-refresh"));
    ASSERT_TRUE(
        runMainLoopUntil([&] { return portfolioRequests() > before && !poller->isLoading.get(); }));
    const std::optional<std::string> error = poller->lastError.get();
    ASSERT_EQ(error.has_value(), c.error.has_value()) << error.value_or("");
    if (error) {
      EXPECT_EQ(error->rfind(*c.error, 0), 0u) << *error;
    }
    const std::string line = error.value_or("Last update ");
    Gtk::Label* status = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] {
      status = dynamic_cast<Gtk::Label*>(named(window(), "nb-menubar-status"));
      return status && status->get_text().raw().rfind(line, 0) == 0;
    }));
    EXPECT_EQ(textColor(*status), error ? kBearish : kTextSecondary);
    EXPECT_EQ(status->get_ellipsize(), Pango::EllipsizeMode::END);
    for (const char* text : {"Interactive Brokers", "$184,231", "STRONG BUY", "$227.48"}) {
      EXPECT_TRUE(shows(window(), text)) << text << " stays on screen";
    }
    screenshot(std::string("4-error-") + c.name);
  }
}

// Someone without holdings, signals or lists: the card's zero state and the two empty texts;
// the section switches take the sections away at once.
TEST_F(MenuBarPopoverTest, AnEmptyAccountShowsTheEmptyTexts) {
  user = "user_someoneNew";
  service_->fail("/api/data/signals-overlay", {{"status", 200}, {"body", R"({"stocks":[]})"}});
  startMenuBar();
  openFromTray();
  ASSERT_TRUE(runMainLoopUntil([&] { return poller->lastSync.get() && !poller->isLoading.get(); }));
  ASSERT_TRUE(runMainLoopUntil([&] { return shows(window(), "Portfolio"); }));
  ASSERT_TRUE(runMainLoopUntil([&] { return named(window(), "nb-menubar-status") != nullptr; }));
  for (const char* text : {"Portfolio", "$0.00", "No signals yet \u2014 check back at market open.",
                           "No watchlist yet \u2014 add tickers in the dashboard."}) {
    EXPECT_TRUE(shows(window(), text)) << text;
  }
  EXPECT_FALSE(shows(window(), "0 holdings"));
  EXPECT_EQ(colorOf(window(), "No signals yet \u2014 check back at market open."), kTextSecondary);
  EXPECT_EQ(watcher->stringProperty(item(), "XAyatanaLabel"), "") << "no portfolio: the symbol";
  screenshot("5-empty");

  settings->menuBarShowSignals = false;
  settings->menuBarShowWatchlist = false;
  ASSERT_TRUE(runMainLoopUntil([&] { return !shows(window(), "TOP SIGNALS"); }));
  EXPECT_FALSE(shows(window(), "WATCHLIST"));
  EXPECT_TRUE(shows(window(), "Portfolio"));
  screenshot("6-card-only");
  settings->menuBarShowSignals = true;
  ASSERT_TRUE(runMainLoopUntil([&] { return shows(window(), "TOP SIGNALS"); }));
  EXPECT_FALSE(shows(window(), "WATCHLIST"));
}

// A pointer click on a row or button: the link reaches the main window's handler, which shows
// the service page in the dashboard's web view and brings the application forward.
TEST_F(MenuBarPopoverTest, RowsAndButtonsOpenTheirPagesInTheApplication) {
  startMenuBar();
  openFromTray();
  fill();
  struct Case {
    const char* widget;
    const char* link;
    const char* page;
  };
  const Case cases[] = {
      {"nb-menubar-signal-NVDA", "nimbaro://stock-detail?ticker=NVDA", "/stock-detail?ticker=NVDA"},
      {"nb-menubar-watch-MSFT", "nimbaro://stock-detail?ticker=MSFT", "/stock-detail?ticker=MSFT"},
      {"nb-menubar-open-watchlist", "nimbaro://stock-universe-dashboard?tab=watchlist",
       "/stock-universe-dashboard?tab=watchlist"},
      {"nb-menubar-dashboard", "nimbaro://stock-universe-dashboard", "/stock-universe-dashboard"},
  };
  // The watchlist lies below the fold: the wheel brings it up, and a refresh that lands
  // meanwhile leaves it there.
  scrollIntoView("nb-menubar-watch-COST");
  const double scrolled = scrollArea().get_vadjustment()->get_value();
  EXPECT_GT(scrolled, 0);
  const std::size_t before = portfolioRequests();
  poller->refreshNow();
  ASSERT_TRUE(
      runMainLoopUntil([&] { return portfolioRequests() > before && !poller->isLoading.get(); }));
  drainMainLoop();
  EXPECT_EQ(scrollArea().get_vadjustment()->get_value(), scrolled);
  EXPECT_TRUE(inSight("nb-menubar-watch-COST"));
  screenshot("7-scrolled-to-watchlist");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.widget);
    links.clear();
    const std::size_t loads = page->loads.size();
    const int activated = activations;
    pointerClick(c.widget);
    ASSERT_TRUE(runMainLoopUntil([&] { return page->loads.size() > loads; }));
    EXPECT_EQ(links, (std::vector<std::string>{c.link}));
    EXPECT_EQ(page->loads.back().url.absoluteString(), service_->url(c.page));
    EXPECT_EQ(activations, activated + 1);
    EXPECT_TRUE(popover->isVisible()) << "the glance's actions do not dismiss it";
  }
}

// The glance as a screen reader reads it: each ticker row is a button named by what it shows,
// ticker first, and the header's and footer's buttons by what they do.
TEST_F(MenuBarPopoverTest, TheGlancesRowsAndButtonsAreAccessibleByName) {
  startMenuBar();
  openFromTray();
  fill();
  const auto tree = test::AccessibilityTree::read();
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->problems.empty()) << tree->problemText();
  for (const char* name : {"Refresh now", "Open Watchlist", "Open Dashboard", "Ask NB"}) {
    EXPECT_EQ(tree->find("push button", name).size(), 1u) << name;
  }
  std::size_t nvdaRows = 0;
  for (const auto& e : tree->elements) {
    if (e.role == "push button" && e.name.rfind("NVDA, ", 0) == 0) ++nvdaRows;
  }
  EXPECT_GE(nvdaRows, 1u) << "a row says its ticker first";
}

// What lands while the user is at the glance changes its rows in place. A click pressed
// before a refresh is answered and let go after it opens its row's page, the pointer's hover
// stays on its row, and the row the keyboard is on keeps the focus when the list changes
// around it: rows that stay are the same rows, moved; only those that came or went change.
TEST_F(MenuBarPopoverTest, ARefreshLandingWhileTheUserIsAtTheGlanceKeepsTheRows) {
  startMenuBar();
  openFromTray();
  fill();
  ASSERT_TRUE(waitForTheFocus());

  scrollIntoView("nb-menubar-watch-NVDA");
  Gtk::Widget* nvda = named(window(), "nb-menubar-watch-NVDA");
  ASSERT_TRUE(nvda);
  pointerTo(*nvda);
  xdotool("mousedown 1");
  ASSERT_TRUE(runMainLoopUntil([&] {
    return (nvda->get_state_flags() & Gtk::StateFlags::ACTIVE) == Gtk::StateFlags::ACTIVE;
  }));
  links.clear();
  refreshAll([&] { poller->refreshNow(); });
  const bool sameRow = named(window(), "nb-menubar-watch-NVDA") == nvda;
  EXPECT_TRUE(sameRow) << "the row pressed is still there";
  if (sameRow) {
    EXPECT_EQ(nvda->get_state_flags() & Gtk::StateFlags::PRELIGHT, Gtk::StateFlags::PRELIGHT)
        << "still under the pointer";
  }
  xdotool("mouseup 1");
  EXPECT_TRUE(runMainLoopUntil([&] { return !links.empty(); })) << "the click was followed";
  EXPECT_EQ(links, (std::vector<std::string>{"nimbaro://stock-detail?ticker=NVDA"}));
  ASSERT_TRUE(sameRow);

  // The keyboard on the MSFT row.
  Gtk::Widget* msft = named(window(), "nb-menubar-watch-MSFT");
  ASSERT_TRUE(msft);
  for (int presses = 0; presses < 30 && window().get_focus() != msft; ++presses) {
    Gtk::Widget* before = window().get_focus();
    xdotool("key Tab");
    ASSERT_TRUE(
        runMainLoopUntil([&] { return window().get_focus() != before; }, std::chrono::seconds(2)))
        << "Tab moves the focus";
  }
  ASSERT_EQ(window().get_focus(), msft);
  // The list changes: MSFT and NVDA first, COST gone, AMZN new, AAPL last.
  service_->fail("/api/watchlists",
                 {{"status", 200},
                  {"body", R"({"watchlists":[{"id":"wl_core","name":"Core holdings",)"
                           R"("tickers":["MSFT","NVDA","AMZN","AAPL"],)"
                           R"("created_at":"2025-11-04T14:22:31.000Z"}]})"}});
  refreshAll();
  std::vector<std::string> order;
  for (Gtk::Button* b : findAll<Gtk::Button>(window())) {
    const std::string name = b->get_name();
    if (name.rfind("nb-menubar-watch-", 0) == 0 && b->is_drawable())
      order.push_back(name.substr(17));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"MSFT", "NVDA", "AMZN", "AAPL"}));
  EXPECT_EQ(named(window(), "nb-menubar-watch-NVDA"), nvda);
  ASSERT_EQ(named(window(), "nb-menubar-watch-MSFT"), msft) << "the rows that stay are kept";
  EXPECT_EQ(window().get_focus(), msft) << "the focus stays on its row";
  EXPECT_TRUE(msft->has_focus());
  screenshot("8-rows-moved");
}

TEST_F(MenuBarPopoverTest, EscapeAClickElsewhereAndTheTrayItemPutItAway) {
  startMenuBar();
  openFromTray();
  ASSERT_TRUE(waitForTheFocus());
  xdotool("key Escape");
  ASSERT_TRUE(runMainLoopUntil([&] { return !popover->isVisible(); }));

  // Each showing asks for a refresh of its own.
  ASSERT_TRUE(runMainLoopUntil([&] { return !poller->isLoading.get(); }));
  const std::size_t before = portfolioRequests();
  openFromTray();
  EXPECT_TRUE(runMainLoopUntil([&] { return portfolioRequests() > before; }));
  ASSERT_TRUE(waitForTheFocus());
  // Another window takes the focus, as the desktop gives it to a window clicked into.
  Gtk::Window elsewhere;
  elsewhere.set_default_size(200, 200);
  elsewhere.present();
  ASSERT_TRUE(runMainLoopUntil([&] { return elsewhere.get_mapped(); }));
  elsewhere.present();
  ASSERT_TRUE(runMainLoopUntil([&] { return elsewhere.is_active(); }));
  ASSERT_TRUE(runMainLoopUntil([&] { return !popover->isVisible(); }));
  elsewhere.set_visible(false);

  // A second click on the item closes the glance it opened.
  openFromTray();
  clickTrayItem();
  EXPECT_FALSE(popover->isVisible());
}

}  // namespace
}  // namespace nb
