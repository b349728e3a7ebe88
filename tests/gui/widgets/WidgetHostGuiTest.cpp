// The widget host with the real extension library under a virtual display: the application
// side writes the shared records, the host draws every widget from them, and a changed record
// shows at the next reload date. What a click does: WidgetLinkTest.
#include <gtest/gtest.h>

#include <gtkmm.h>
#include <unicode/locid.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/shared/AppGroupContainer.hpp"
#include "NimbaroWidgets/DailyBrief.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/ui/Workspace.hpp"
#include "platform/widgethost/MonitorWorkArea.hpp"
#include "platform/widgethost/PlacedWidgetStore.hpp"
#include "platform/widgethost/WidgetExtension.hpp"
#include "platform/widgethost/WidgetHost.hpp"
#include "platform/widgethost/WidgetPlacement.hpp"
#include "support/AccessibilityTree.hpp"
#include "support/GuiTest.hpp"
#include "support/Screenshot.hpp"
#include "support/XScreen.hpp"

// After gtkmm: Xlib's macros break glibmm's headers.
#include <gdk/x11/gdkx.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace nb {
namespace {

using namespace std::chrono_literals;
using Rows = std::vector<AppGroupContainer::WatchlistRow>;

const std::string kExtension =
    std::string(NB_BINARY_DIR) + "/src/NimbaroWidgets/libNimbaroWidgets.so";

void collectTexts(Gtk::Widget& widget, std::vector<std::string>& out) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) out.push_back(label->get_text());
  for (Gtk::Widget* c = widget.get_first_child(); c != nullptr; c = c->get_next_sibling()) {
    collectTexts(*c, out);
  }
}

std::vector<std::string> textsOf(Gtk::Widget& widget) {
  std::vector<std::string> out;
  collectTexts(widget, out);
  return out;
}

bool shows(Gtk::Widget& widget, const std::string& text) {
  const auto texts = textsOf(widget);
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

Gtk::Label* labelShowing(Gtk::Widget& widget, const std::string& text) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget);
      label && std::string(label->get_text()) == text) {
    return label;
  }
  for (Gtk::Widget* c = widget.get_first_child(); c != nullptr; c = c->get_next_sibling()) {
    if (Gtk::Label* found = labelShowing(*c, text)) return found;
  }
  return nullptr;
}

// Where the label's text stands, in the window: the top of its first line and its baseline.
struct TextLine {
  double top = 0;
  double baseline = 0;
};
TextLine textLineOf(Gtk::Label& label, Gtk::Window& window) {
  double x = 0, y = 0;
  EXPECT_TRUE(gtk_widget_translate_coordinates(GTK_WIDGET(label.gobj()), GTK_WIDGET(window.gobj()),
                                               0, 0, &x, &y));
  PangoLayout* layout = gtk_label_get_layout(label.gobj());
  PangoRectangle logical{};
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  const double layoutBaseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
  // A label given a baseline draws its text on it; otherwise by its vertical alignment.
  const int allocated = gtk_widget_get_allocated_baseline(GTK_WIDGET(label.gobj()));
  const double offset =
      allocated >= 0 ? allocated - layoutBaseline
                     : std::floor((label.get_height() - logical.height) * label.get_yalign());
  return TextLine{y + offset, y + offset + layoutBaseline};
}

WorkArea workArea() {
  return MonitorWorkArea::primary().value_or(WidgetPlacement::kFallbackArea);
}

// The window manager's work area of the screen, as it publishes it on the root window.
std::optional<WorkArea> publishedWorkArea(Display* display) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom workarea = XInternAtom(display, "_NET_WORKAREA", False);
  if (XGetWindowProperty(display, DefaultRootWindow(display), workarea, 0, 4, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) != Success) {
    return std::nullopt;
  }
  std::optional<WorkArea> area;
  if (data != nullptr && format == 32 && count >= 4) {
    const auto* v = reinterpret_cast<const long*>(data);
    area = WorkArea{int(v[0]), int(v[1]), int(v[2]), int(v[3])};
  }
  if (data != nullptr) XFree(data);
  return area;
}

// A panel along the top of the screen, as a desktop has one: a dock window that keeps
// `height` pixels to itself, so the window manager's work area starts below it.
class TopPanel {
 public:
  explicit TopPanel(int height) : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    const int width = DisplayWidth(display_, DefaultScreen(display_));
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, width, height, 0, 0,
                                  0x303030);
    const Atom type = XInternAtom(display_, "_NET_WM_WINDOW_TYPE", False);
    const Atom dock = XInternAtom(display_, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(display_, window_, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dock), 1);
    const long strut[12] = {0, 0, height, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_STRUT_PARTIAL", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(strut),
                    12);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_STRUT", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 4);
    XMapWindow(display_, window_);
    XFlush(display_);
  }
  ~TopPanel() {
    if (display_ == nullptr) return;
    if (window_ != 0) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  TopPanel(const TopPanel&) = delete;
  TopPanel& operator=(const TopPanel&) = delete;

  Display* display() const { return display_; }

 private:
  Display* display_;
  ::Window window_ = 0;
};

class WidgetHostGuiTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    std::filesystem::create_directories(test::artifactsDir("widgets"));
    extension = WidgetExtension::load(kExtension);
    static int counter = 0;
    store = std::make_unique<PlacedWidgetStore>(
        DefaultsSuite::open("nb.test.widgethost.gui." + std::to_string(++counter)));
  }
  void TearDown() override {
    host.reset();
    GuiTest::TearDown();
  }

  static void writeRecords(Rows rows) {
    AppGroupContainer::write(rows, AppGroupContainer::kWatchlistKey);
    AppGroupContainer::write(
        AppGroupContainer::PortfolioSnapshot{125000.7, 900, 3.25, 120, 0.4, 7, "Test", Date::now()},
        AppGroupContainer::kPortfolioSnapshotKey);
  }
  static Rows sampleWatchlist() {
    return {{"brk.b", "Berkshire Hathaway", 452.1, 0.42, "Buy", 70},
            {"MSFT", "Microsoft", 415.5, -1.25, "Strong Sell", 20},
            {"AMZN", std::nullopt, 178.2, 0.0005, "", std::nullopt},
            {"GOOG", "Alphabet", 140, 2.5, "Neutral", 50},
            {"META", "Meta Platforms", 480, 1.1, "Strong Buy", 88},
            {"NFLX", "Netflix", 610, -0.3, std::nullopt, std::nullopt}};
  }
  static void writeBrief() {
    const DailyBrief brief{"NVDA",
                           "NVIDIA",
                           "Momentum continues with options flow signaling continuation through "
                           "earnings; macro tailwind from softening rates remains supportive.",
                           "Strong Buy",
                           78.9,
                           *Date::fromISO8601("2024-12-14T06:12:00Z")};
    AppGroupContainer::defaults()->set(DailyBrief::kKey, dataFromString(brief.toJSON().dump()));
  }

  // Starts the host and waits until every widget shows its first timeline.
  void startHost() {
    host = std::make_unique<WidgetHost>(*extension, *store, clock);
    host->syncWithStore();
    ASSERT_TRUE(runMainLoopUntil([&] {
      clock.runUntilIdle();
      for (WidgetWindow* w : host->windows()) {
        if (!host->controller(w->placed().id)->nextReloadDate()) return false;
      }
      return true;
    }));
  }

  std::unique_ptr<WidgetExtension> extension;
  std::unique_ptr<PlacedWidgetStore> store;
  ManualExecutor clock{Date::now().timeIntervalSince1970()};  // reload timers
  std::unique_ptr<WidgetHost> host;
};

TEST_F(WidgetHostGuiTest, DrawsBothWidgetsInEveryFamilyFromTheStoredRecords) {
  writeRecords(sampleWatchlist());
  writeBrief();
  struct Placement {
    const char* kind;
    WidgetFamily family;
    std::vector<std::string> texts;  // some of what it must show
    std::string url;
  };
  const Placement placements[] = {
      {"WatchlistGlance",
       WidgetFamily::systemSmall,
       {"brk.b", "Berkshire Hathaway", "$452.10", "+0.42%", "Buy"},
       "nimbaro://stock-detail?ticker=brk.b"},
      {"WatchlistGlance",
       WidgetFamily::systemMedium,
       {"Watchlist", "MSFT", "-1.25%", "GOOG", "Strong Sell"},
       "nimbaro://stock-universe-dashboard?tab=watchlist"},
      {"WatchlistGlance",
       WidgetFamily::systemLarge,
       {"Portfolio", "$125,001", "+3.25%", "META", "Meta Platforms"},
       "nimbaro://stock-universe-dashboard?tab=watchlist"},
      {"DailyBrief",
       WidgetFamily::systemMedium,
       {"NVDA", "NVIDIA", "Strong Buy", "78"},
       "nimbaro://stock-detail?ticker=NVDA"},
      {"DailyBrief",
       WidgetFamily::systemLarge,
       {"NVDA", "Read full analysis →"},
       "nimbaro://stock-detail?ticker=NVDA"},
  };
  for (const Placement& p : placements) store->add(p.kind, p.family, workArea());
  // The numbers follow the user's locale; this test reads them in US English.
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("en_US"), status);
  startHost();

  const auto windows = host->windows();
  ASSERT_EQ(windows.size(), std::size(placements));
  ASSERT_TRUE(runMainLoopUntil([&] {
    return std::all_of(windows.begin(), windows.end(),
                       [](WidgetWindow* w) { return w->get_mapped() && w->get_width() > 0; });
  }));
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const Placement& p = placements[i];
    const std::string name = std::string(p.kind) + "-" + std::string(widgetFamilyName(p.family));
    SCOPED_TRACE(name);
    const WidgetSize size = widgetSize(p.family);
    EXPECT_EQ(windows[i]->get_width(), size.width);
    EXPECT_EQ(windows[i]->get_height(), size.height);
    for (const std::string& t : p.texts) {
      EXPECT_TRUE(shows(*windows[i], t))
          << t << " in " << testing::PrintToString(textsOf(*windows[i]));
    }
    EXPECT_EQ(windows[i]->url(), p.url);
    EXPECT_TRUE(test::saveScreenshot(*windows[i], test::artifactsDir("widgets") / (name + ".png")));
  }
  // The large glance stops at five rows; NFLX is the sixth.
  EXPECT_FALSE(shows(*windows[2], "NFLX"));

  // The small glance keeps its own inset of 4 inside the host's margin.
  Gtk::Label* smallTicker = labelShowing(*windows[0], "brk.b");
  ASSERT_NE(smallTicker, nullptr);
  EXPECT_NEAR(textLineOf(*smallTicker, *windows[0]).top, WidgetWindow::kContentMargin + 4, 1);
  // The brief's header lines the ticker and the signal badge up on their text's baseline.
  for (std::size_t i : {3u, 4u}) {
    Gtk::Label* ticker = labelShowing(*windows[i], "NVDA");
    Gtk::Label* signal = labelShowing(*windows[i], "Strong Buy");
    ASSERT_TRUE(ticker && signal);
    EXPECT_NEAR(textLineOf(*ticker, *windows[i]).baseline,
                textLineOf(*signal, *windows[i]).baseline, 1)
        << "in " << widgetFamilyName(placements[i].family);
  }
}

TEST_F(WidgetHostGuiTest, WithoutRecordsShowsTheSampleRowsAndTheEmptyBrief) {
  store->add("WatchlistGlance", WidgetFamily::systemMedium, workArea());
  store->add("DailyBrief", WidgetFamily::systemMedium, workArea());
  startHost();
  const auto windows = host->windows();
  ASSERT_EQ(windows.size(), 2u);
  for (const char* t : {"AAPL", "NVDA", "TSLA"}) EXPECT_TRUE(shows(*windows[0], t)) << t;
  EXPECT_TRUE(
      shows(*windows[1], "Open Nimbaro to set a ticker — the morning brief will appear here."));
  EXPECT_EQ(windows[1]->url(), "nimbaro://stock-universe-dashboard");
  EXPECT_TRUE(test::saveScreenshot(*windows[0],
                                   test::artifactsDir("widgets") / "WatchlistGlance-samples.png"));
  EXPECT_TRUE(
      test::saveScreenshot(*windows[1], test::artifactsDir("widgets") / "DailyBrief-empty.png"));
}

// Where the window manager has a widget's window: its top-left corner on the screen.
std::optional<test::ScreenPoint> placedAt(WidgetWindow& window) {
  return test::screenOrigin(window);
}

TEST_F(WidgetHostGuiTest, WidgetsFillColumnsInsideTheWorkAreaAndCloseUpWhenOneGoes) {
  // Under a panel: the work area starts below it.
  TopPanel panel(100);
  ASSERT_NE(panel.display(), nullptr);
  ASSERT_TRUE(runMainLoopUntil([&] {
    const auto published = publishedWorkArea(panel.display());
    return published && published->y == 100 && workArea() == *published;
  })) << "the window manager publishes no work area below the panel";
  const WorkArea area = *publishedWorkArea(panel.display());

  using F = WidgetFamily;
  for (F family :
       {F::systemSmall, F::systemMedium, F::systemLarge, F::systemMedium, F::systemLarge}) {
    store->add("WatchlistGlance", family, area);
  }
  startHost();
  std::vector<WidgetWindow*> windows = host->windows();
  ASSERT_EQ(windows.size(), 5u);
  // What the window manager made of the places the host asked for.
  const auto settled = [&] {
    return std::all_of(windows.begin(), windows.end(), [](WidgetWindow* w) {
      const auto at = placedAt(*w);
      return w->get_mapped() && at && at->x == w->placed().x && at->y == w->placed().y;
    });
  };
  const auto where = [&] {
    testing::Message out;
    for (WidgetWindow* w : windows) {
      const auto at = placedAt(*w);
      out << "widget " << w->placed().id << " asked for (" << w->placed().x << ", " << w->placed().y
          << "), is at " << (at ? testing::PrintToString(*at) : "?") << "; ";
    }
    return out;
  };
  ASSERT_TRUE(runMainLoopUntil(settled)) << where();
  for (WidgetWindow* w : windows) {
    const WidgetSize size = widgetSize(w->placed().family);
    const auto at = placedAt(*w);
    SCOPED_TRACE(testing::Message() << "widget " << w->placed().id << " at " << *at);
    EXPECT_GE(at->x, area.x);
    EXPECT_GE(at->y, area.y);
    EXPECT_LE(at->x + size.width, area.x + area.width);
    EXPECT_LE(at->y + size.height, area.y + area.height);
  }
  // Four fit in the first column under the panel; the fifth starts the second.
  const int firstColumn = area.x + WidgetPlacement::kMargin;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(placedAt(*windows[i])->x, firstColumn) << i;
  EXPECT_EQ(placedAt(*windows[4])->x, firstColumn + 364 + WidgetPlacement::kGap);
  EXPECT_EQ(placedAt(*windows[4])->y, area.y + WidgetPlacement::kMargin);

  // Taking out the second and the third closes the column up: the fourth and the fifth move
  // under the first.
  ASSERT_TRUE(store->remove(windows[1]->placed().id, area));
  ASSERT_TRUE(store->remove(windows[2]->placed().id, area));
  host->syncWithStore();
  windows = host->windows();
  ASSERT_EQ(windows.size(), 3u);
  ASSERT_TRUE(runMainLoopUntil(settled)) << where();
  const int top = area.y + WidgetPlacement::kMargin;
  EXPECT_EQ(*placedAt(*windows[0]), (test::ScreenPoint{firstColumn, top}));
  EXPECT_EQ(*placedAt(*windows[1]), (test::ScreenPoint{firstColumn, top + 170 + 16}));
  EXPECT_EQ(*placedAt(*windows[2]), (test::ScreenPoint{firstColumn, top + 170 + 16 + 170 + 16}));
  // The store keeps the places the windows have.
  for (std::size_t i = 0; i < windows.size(); ++i) {
    EXPECT_EQ(store->all().at(i), windows[i]->placed());
  }
}

// A widget whose window the desktop closed is still placed: the next sync (a host start, an
// --add) shows it again.
// Each widget is one link to a screen reader, named by its kind, with what it shows read as
// its description; the keyboard reaches it, and Enter opens its page as a click does.
TEST_F(WidgetHostGuiTest, EachWidgetIsAnAccessibleLinkThatEnterOpens) {
  writeRecords(sampleWatchlist());
  writeBrief();
  store->add("WatchlistGlance", WidgetFamily::systemMedium, workArea());
  store->add("DailyBrief", WidgetFamily::systemMedium, workArea());
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("en_US"), status);
  std::vector<std::string> opened;
  Workspace::shared().setOwnScheme(
      "nimbaro", [&](const URL& link) { opened.push_back(link.absoluteString()); });
  startHost();
  const auto windows = host->windows();
  ASSERT_EQ(windows.size(), 2u);
  ASSERT_TRUE(runMainLoopUntil([&] {
    return std::all_of(windows.begin(), windows.end(),
                       [](WidgetWindow* w) { return w->get_mapped(); });
  }));
  const auto tree = test::AccessibilityTree::read();
  ASSERT_TRUE(tree);
  EXPECT_TRUE(tree->problems.empty()) << tree->problemText();
  for (WidgetWindow* w : windows) {
    const auto links = tree->find("link", w->get_title().raw());
    ASSERT_EQ(links.size(), 1u) << w->get_title().raw();
    EXPECT_TRUE(links.front()->has("focusable"));
    EXPECT_NE(links.front()->description.find(w == windows[0] ? "MSFT" : "NVIDIA"),
              std::string::npos)
        << links.front()->description;
  }

  test::focusWindow(*windows[0]);
  ASSERT_TRUE(runMainLoopUntil([&] { return windows[0]->get_focus() != nullptr; }));
  test::xdotool("key Return");
  ASSERT_TRUE(runMainLoopUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, (std::vector<std::string>{windows[0]->url().value_or("")}));
  Workspace::shared().setOwnScheme("nimbaro", [](const URL&) {});
}

TEST_F(WidgetHostGuiTest, AWindowTheDesktopClosedComesBackWithTheNextSync) {
  store->add("WatchlistGlance", WidgetFamily::systemSmall, workArea());
  store->add("DailyBrief", WidgetFamily::systemMedium, workArea());
  startHost();
  const auto windows = host->windows();
  ASSERT_EQ(windows.size(), 2u);
  ASSERT_TRUE(runMainLoopUntil([&] { return windows[0]->get_mapped(); }));
  windows[0]->close();
  ASSERT_TRUE(runMainLoopUntil([&] { return !windows[0]->get_visible(); }));
  EXPECT_TRUE(windows[1]->get_visible());
  host->syncWithStore();
  EXPECT_EQ(host->windows(), windows) << "the same widgets";
  EXPECT_TRUE(runMainLoopUntil([&] { return windows[0]->get_mapped(); }));
}

// No client places or stacks its windows on Wayland: the widgets show together in one window
// the user moves, in the same column layout, and it too comes back when it was closed.
TEST_F(WidgetHostGuiTest, ShowsThePlacedWidgetsTogetherInOneWindowOnWayland) {
  writeRecords(sampleWatchlist());
  writeBrief();
  store->add("WatchlistGlance", WidgetFamily::systemMedium, workArea());
  store->add("DailyBrief", WidgetFamily::systemMedium, workArea());
  store->add("WatchlistGlance", WidgetFamily::systemSmall, workArea());
  startHost();
  ASSERT_TRUE(host->together) << "this case runs on a Wayland desktop";
  WidgetBoard* board = host->board();
  ASSERT_NE(board, nullptr);
  ASSERT_TRUE(runMainLoopUntil([&] { return board->get_mapped() && board->get_width() > 0; }));
  EXPECT_EQ(board->count(), 3u);
  EXPECT_TRUE(board->get_decorated()) << "a title bar to move it by";
  EXPECT_EQ(board->get_title(), "Nimbaro Widgets");
  const auto windows = host->windows();
  ASSERT_EQ(windows.size(), 3u);
  for (WidgetWindow* w : windows) EXPECT_FALSE(w->get_visible()) << "no window per widget";
  for (const char* text : {"MSFT", "NVIDIA", "brk.b"}) {
    EXPECT_TRUE(shows(*board, text)) << text << " in " << testing::PrintToString(textsOf(*board));
  }
  // The column layout of the places: one under the other, the gaps kept.
  std::vector<test::ScreenPoint> at;
  for (WidgetWindow* w : windows) {
    double x = 0, y = 0;
    ASSERT_TRUE(w->lendFrame().translate_coordinates(*board->get_child(), 0, 0, x, y));
    at.push_back({static_cast<int>(x), static_cast<int>(y)});
  }
  EXPECT_EQ(at[1].x, at[0].x);
  EXPECT_EQ(at[1].y - at[0].y,
            widgetSize(WidgetFamily::systemMedium).height + WidgetPlacement::kGap);
  EXPECT_EQ(at[2].y - at[1].y,
            widgetSize(WidgetFamily::systemMedium).height + WidgetPlacement::kGap);
  // Every widget whole inside the window, the layout's margin kept on the right and below.
  const WidgetSize medium = widgetSize(WidgetFamily::systemMedium);
  const WidgetSize small = widgetSize(WidgetFamily::systemSmall);
  EXPECT_GE(board->get_child()->get_width(), at[0].x + medium.width + WidgetPlacement::kMargin);
  EXPECT_GE(board->get_child()->get_height(), at[2].y + small.height + WidgetPlacement::kMargin);
  EXPECT_TRUE(test::saveDesktopScreenshot(test::artifactsDir("widgets") / "wayland-board.png"));

  board->close();
  ASSERT_TRUE(runMainLoopUntil([&] { return !board->get_visible(); }));
  host->syncWithStore();
  EXPECT_TRUE(runMainLoopUntil([&] { return board->get_mapped(); })) << "back with the next sync";
  // A widget taken out leaves the window; the last one taken out hides it.
  for (WidgetWindow* w : windows) ASSERT_TRUE(store->remove(w->placed().id, workArea()));
  host->syncWithStore();
  EXPECT_EQ(board->count(), 0u);
  EXPECT_FALSE(board->get_visible());
}

// Each window paints its own background: one window's colour does not become the others'.
TEST_F(WidgetHostGuiTest, EachWindowPaintsItsOwnBackground) {
  const Color red{0.8, 0.1, 0.1, 1};
  const Color blue{0.1, 0.2, 0.9, 1};
  WidgetWindow first(PlacedWidget{1, "A", WidgetFamily::systemSmall, 24, 24}, red, "A");
  WidgetWindow second(PlacedWidget{2, "B", WidgetFamily::systemSmall, 24, 210}, blue, "B");
  first.present();
  second.present();
  ASSERT_TRUE(runMainLoopUntil([&] { return first.get_mapped() && second.get_mapped(); }));
  const auto middlePixel = [](WidgetWindow& window) -> std::optional<std::uint32_t> {
    const std::filesystem::path file =
        test::artifactsDir("widgets") / ("background-" + std::string(window.get_title()) + ".png");
    if (!test::saveScreenshot(window, file)) return std::nullopt;
    GError* error = nullptr;
    GdkTexture* texture = gdk_texture_new_from_filename(file.c_str(), &error);
    if (texture == nullptr) {
      g_clear_error(&error);
      return std::nullopt;
    }
    const int w = gdk_texture_get_width(texture), h = gdk_texture_get_height(texture);
    std::vector<std::uint32_t> pixels(std::size_t(w) * h);
    gdk_texture_download(texture, reinterpret_cast<guchar*>(pixels.data()), w * 4);
    g_object_unref(texture);
    return pixels[std::size_t(h / 2) * w + w / 2] & 0x00FFFFFF;  // BGRA in memory: RGB
  };
  const auto rgb = [](Color c) {
    const auto v = [](double d) { return std::uint32_t(d * 255 + 0.5); };
    return (v(c.r) << 16) | (v(c.g) << 8) | v(c.b);
  };
  EXPECT_EQ(middlePixel(first), rgb(red));
  EXPECT_EQ(middlePixel(second), rgb(blue));
}

TEST_F(WidgetHostGuiTest, AChangedRecordShowsAtTheNextReloadDateNotBefore) {
  writeRecords({{"AMD", "AMD", 161.2, 1.5, "Buy", 60}});
  store->add("WatchlistGlance", WidgetFamily::systemMedium, workArea());
  startHost();
  WidgetWindow& window = *host->windows().at(0);
  ASSERT_TRUE(shows(window, "AMD"));

  writeRecords({{"INTC", "Intel", 30.1, -2, "Sell", 20}});
  clock.advance(899s);
  // Give a reload that should not happen every chance to show.
  for (int i = 0; i < 20; ++i) {
    clock.runUntilIdle();
    drainMainLoop();
  }
  EXPECT_TRUE(shows(window, "AMD"));
  EXPECT_FALSE(shows(window, "INTC"));

  clock.advance(60s);
  ASSERT_TRUE(runMainLoopUntil([&] {
    clock.runUntilIdle();
    return shows(window, "INTC");
  }));
  EXPECT_FALSE(shows(window, "AMD"));
}

}  // namespace
}  // namespace nb
