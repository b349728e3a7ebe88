// The widget host with the real extension library under a virtual display: the application
// side writes the shared records, the host draws every widget from them, and a changed record
// shows at the next reload date. What a click does: WidgetLinkTest.
#include <gtest/gtest.h>

#include <gtkmm.h>
#include <unicode/locid.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Nimbaro/service/AppGroupContainer.hpp"
#include "NimbaroWidgets/DailyBrief.hpp"
#include "platform/async/ManualExecutor.hpp"
#include "platform/widgethost/PlacedWidgetStore.hpp"
#include "platform/widgethost/WidgetExtension.hpp"
#include "platform/widgethost/WidgetHost.hpp"
#include "support/GuiTest.hpp"
#include "support/Screenshot.hpp"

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
  for (const Placement& p : placements) store->add(p.kind, p.family);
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
}

TEST_F(WidgetHostGuiTest, WithoutRecordsShowsTheSampleRowsAndTheEmptyBrief) {
  store->add("WatchlistGlance", WidgetFamily::systemMedium);
  store->add("DailyBrief", WidgetFamily::systemMedium);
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

TEST_F(WidgetHostGuiTest, AChangedRecordShowsAtTheNextReloadDateNotBefore) {
  writeRecords({{"AMD", "AMD", 161.2, 1.5, "Buy", 60}});
  store->add("WatchlistGlance", WidgetFamily::systemMedium);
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
