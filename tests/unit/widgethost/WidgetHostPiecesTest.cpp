/*
 * Tests the widget host's parts apart from one another. PlacedWidgetStore keeps the placed widgets
 * as a JSON value in a defaults suite: it validates each value on read, logs and skips an
 * unreadable one, and throws when a write is refused. WidgetPlacement lays widgets out in columns
 * inside a work area, and the store uses it for new and rearranged places. WidgetHostCommandLine
 * turns arguments into one action or throws UsageError. WidgetExtension loads the built shared
 * library, reports load failures as messages, and reads what the application writes to the app
 * group.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Nimbaro/shared/AppGroupContainer.hpp"
#include "platform/log/Logger.hpp"
#include "platform/widgethost/PlacedWidgetStore.hpp"
#include "platform/widgethost/WidgetExtension.hpp"
#include "platform/widgethost/WidgetHostCommandLine.hpp"
#include "platform/widgethost/WidgetPlacement.hpp"
#include "support/RefusedWrites.hpp"
#include "support/TempDir.hpp"

namespace nb {
namespace {

using Command = WidgetHostCommandLine;

// Built from the NB_BINARY_DIR compile definition, so the test loads the library produced by the
// same build.
const std::string kExtension =
    std::string(NB_BINARY_DIR) + "/src/NimbaroWidgets/libNimbaroWidgets.so";

std::shared_ptr<DefaultsSuite> freshSuite() {
  // The counter gives each call a new suite name, so a value stored by one test is never seen by
  // another.
  static int counter = 0;
  return DefaultsSuite::open("nb.test.widgethost." + std::to_string(++counter));
}

constexpr WorkArea kScreen{0, 0, 1920, 1080};

TEST(PlacedWidgetStore, AddsInAColumnRemovesByIdAndKeepsOrder) {
  PlacedWidgetStore store(freshSuite());
  EXPECT_TRUE(store.all().empty());
  // The first widget sits at the 24-pixel margin with id 1. Each next y is the previous y plus
  // that widget's height plus 16: 24+170+16 = 210 for b, then 210+382+16 = 608 for c.
  const PlacedWidget a = store.add("WatchlistGlance", WidgetFamily::systemSmall, kScreen);
  const PlacedWidget b = store.add("DailyBrief", WidgetFamily::systemLarge, kScreen);
  const PlacedWidget c = store.add("WatchlistGlance", WidgetFamily::systemMedium, kScreen);
  EXPECT_EQ(a, (PlacedWidget{1, "WatchlistGlance", WidgetFamily::systemSmall, 24, 24}));
  EXPECT_EQ(b.y, 24 + 170 + 16);
  EXPECT_EQ(c.y, b.y + 382 + 16);
  EXPECT_EQ(store.all(), (std::vector<PlacedWidget>{a, b, c}));

  // Removing an id that is already gone returns false instead of throwing.
  EXPECT_TRUE(store.remove(b.id, kScreen));
  EXPECT_FALSE(store.remove(b.id, kScreen));
  // The column closes up.
  EXPECT_EQ(store.all(), (std::vector<PlacedWidget>{a, {c.id, c.kind, c.family, 24, b.y}}));
  // Ids are not reused while a later one exists.
  EXPECT_EQ(store.add("DailyBrief", WidgetFamily::systemMedium, kScreen).id, 4);
}

TEST(PlacedWidgetStore, UnreadableValueIsLoggedAndReplacedAtTheNextChange) {
  auto suite = freshSuite();
  PlacedWidgetStore store(suite);
  LogCapture log;
  // Malformed JSON, a widget missing its fields, and an unknown family. Each read must give an
  // empty list and log once.
  for (const char* bad : {"{", R"({"widgets":[{"id":1}]})",
                          R"({"widgets":[{"id":1,"kind":"K","family":"huge","x":0,"y":0}]})"}) {
    suite->set(PlacedWidgetStore::kKey, dataFromString(bad));
    EXPECT_TRUE(store.all().empty()) << bad;
  }
  EXPECT_EQ(log.countContaining("The placed widgets cannot be read"), 3u);
  // The add writes a fresh, valid value over the unreadable one.
  store.add("DailyBrief", WidgetFamily::systemMedium, kScreen);
  EXPECT_EQ(store.all().size(), 1u);
}

// Ids and places are read only in their range: the next id and the next place are computed
// from them, and a number that is not a whole one in range has no defined conversion.
TEST(PlacedWidgetStore, IdsAndPlacesOutOfRangeAreRefusedAndTheStoreStaysUsable) {
  struct Case {
    std::string id, x, y;
    bool read;
  };
  // Accepted ids run from 1 to 2147483647, and accepted x and y from -32768 to 32767. Strings,
  // fractions, "3.0", exponents and values beyond 64-bit integers are all refused.
  const Case cases[] = {
      {"2147483647", "24", "24", true},
      {"2147483648", "24", "24", false},
      {"1", "24", "24", true},
      {"0", "24", "24", false},
      {"-1", "24", "24", false},
      {"1e100", "24", "24", false},
      {"-1e100", "24", "24", false},
      {"2.5", "24", "24", false},
      {"3.0", "24", "24", false},
      {"18446744073709551615", "24", "24", false},
      {"\"7\"", "24", "24", false},
      {"7", "24", "2147483647", false},
      {"7", "24", "2147483584", false},
      {"7", "24", "32767", true},
      {"7", "24", "32768", false},
      {"7", "-32768", "24", true},
      {"7", "-32769", "24", false},
      {"7", "1e400", "24", false},
      {"7", "24", "-9223372036854775808", false},
  };
  for (const Case& c : cases) {
    // The raw number text is spliced into the JSON, so values past double or integer range reach
    // the parser unchanged.
    const std::string value = R"({"widgets":[{"id":)" + c.id + R"(,"kind":"DailyBrief",)" +
                              R"("family":"medium","x":)" + c.x + R"(,"y":)" + c.y + "}]}";
    SCOPED_TRACE(value);
    auto suite = freshSuite();
    PlacedWidgetStore store(suite);
    suite->set(PlacedWidgetStore::kKey, dataFromString(value));
    LogCapture log;
    const std::vector<PlacedWidget> read = store.all();
    EXPECT_EQ(log.countContaining("The placed widgets cannot be read"), c.read ? 0u : 1u);
    // A wrong count makes the add checks below meaningless, so this case stops here.
    if (read.size() != (c.read ? 1u : 0u)) {
      ADD_FAILURE() << read.size() << " widgets read";
      continue;
    }

    // An add must work even when the stored id is 2147483647 or the stored value was refused. The
    // new id stays positive and differs from the one read.
    const PlacedWidget added = store.add("WatchlistGlance", WidgetFamily::systemSmall, kScreen);
    EXPECT_GE(added.id, 1);
    if (c.read) {
      EXPECT_NE(added.id, read[0].id);
    }
    const std::vector<PlacedWidget> after = store.all();
    ASSERT_EQ(after.size(), read.size() + 1);
    EXPECT_EQ(after.back(), added);
    EXPECT_TRUE(store.remove(added.id, kScreen));
  }
}

TEST(PlacedWidgetStore, AfterTheHighestIdTheLowestFreeOneIsTaken) {
  auto suite = freshSuite();
  PlacedWidgetStore store(suite);
  suite->set(PlacedWidgetStore::kKey,
             dataFromString(R"({"widgets":[)"
                            R"({"id":1,"kind":"K","family":"small","x":24,"y":24},)"
                            R"({"id":2147483647,"kind":"K","family":"small","x":24,"y":210},)"
                            R"({"id":1,"kind":"Twice","family":"small","x":24,"y":396}]})"));
  LogCapture log;
  // The second entry with id 1 is dropped, so only ids 1 and 2147483647 remain.
  ASSERT_EQ(store.all().size(), 2u);  // the second id 1 is left out
  EXPECT_EQ(log.countContaining("id 1 is given twice"), 1u);
  // No id above 2147483647 is possible, so the lowest free ids are taken: 2, then 3.
  EXPECT_EQ(store.add("K", WidgetFamily::systemSmall, kScreen).id, 2);
  EXPECT_EQ(store.add("K", WidgetFamily::systemSmall, kScreen).id, 3);
}

TEST(PlacedWidgetStore, AStoreThatCannotBeWrittenSaysSo) {
  static int counter = 0;
  const std::string name = "nb.test.widgethost.refused." + std::to_string(++counter);
  PlacedWidgetStore store(DefaultsSuite::open(name));
  const PlacedWidget a = store.add("K", WidgetFamily::systemLarge, kScreen);
  // From here on, writes to this suite fail.
  test::refuseWrites(name);
  EXPECT_THROW(store.add("K", WidgetFamily::systemSmall, kScreen), std::runtime_error);
  EXPECT_THROW(store.remove(a.id, kScreen), std::runtime_error);
  // Arranging for another screen gives the new places even though they cannot be kept.
  LogCapture log;
  // The work area starts at y 100, so the widget is placed at 100+24 = 124. That place is returned
  // and the failed write is only logged.
  const std::vector<PlacedWidget> arranged = store.arrange({0, 100, 800, 600});
  ASSERT_EQ(arranged.size(), 1u);
  EXPECT_EQ(arranged[0].y, 124);
  EXPECT_EQ(log.count("The placed widgets cannot be stored."), 1u);
  // The stored list still holds the place from before the refused writes.
  EXPECT_EQ(store.all(), (std::vector<PlacedWidget>{a}));
}

// Top to bottom from the work area's top-left corner, a new column once the next widget would
// reach below it, and every widget on the screen.
TEST(WidgetPlacement, FillsColumnsInsideTheWorkArea) {
  using F = WidgetFamily;
  using P = WidgetPlacement::Position;
  constexpr F S = F::systemSmall, M = F::systemMedium, L = F::systemLarge;
  struct Case {
    const char* name;
    std::vector<F> families;
    WorkArea area;
    std::vector<P> places;
  };
  // In the five-widget case a column ends at 1080-24 = 1056. After S at 24, M at 210, L at 396 and
  // M at 794, the last L would end at 980+382 = 1362, so it starts a new column at x 404. With
  // three large widgets in an 800 by 600 area, a third column would not fit, so the third widget
  // goes back to (24, 24). An area at the far end of the coordinates gives places clamped to
  // 32767, the stored maximum.
  const Case cases[] = {
      {"none", {}, kScreen, {}},
      {"the fifth goes into the next column",
       {S, M, L, M, L},
       kScreen,
       {{24, 24}, {24, 210}, {24, 396}, {24, 794}, {404, 24}}},
      {"a widget that ends exactly at the bottom margin stays",
       {L, L},
       {0, 0, 800, 24 + 382 + 16 + 382 + 24},
       {{24, 24}, {24, 422}}},
      {"one pixel less and it moves on",
       {L, L},
       {0, 0, 800, 24 + 382 + 16 + 382 + 24 - 1},
       {{24, 24}, {404, 24}}},
      {"under a panel, beside a dock", {S, S}, {48, 32, 1872, 1048}, {{72, 56}, {72, 242}}},
      {"the next column starts beside the widest of the last",
       {S, M, S},
       {0, 0, 1920, 24 + 170 + 16 + 170 + 24},
       {{24, 24}, {24, 210}, {404, 24}}},
      {"a widget taller than the area has a column of its own",
       {L, S},
       {0, 0, 800, 300},
       {{24, 24}, {404, 24}}},
      {"no room on the right: back to the first column",
       {L, L, L},
       {0, 0, 800, 600},
       {{24, 24}, {404, 24}, {24, 24}}},
      {"a second monitor's area", {M}, {1920, 0, 1280, 1024}, {{1944, 24}}},
      {"an area at the end of the coordinates",
       {M},
       {2147483647, 2147483647, 100, 100},
       {{32767, 32767}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WidgetPlacement::arrange(c.families, c.area), c.places) << c.name;
  }
}

TEST(WidgetHostCommandLine, ParsesEachAction) {
  // No arguments at all means running the host.
  EXPECT_EQ(Command::parse({}).action, Command::Action::run);
  const Command add = Command::parse({"--add", "WatchlistGlance", "--family", "medium"});
  EXPECT_EQ(add.action, Command::Action::add);
  EXPECT_EQ(add.kind, "WatchlistGlance");
  EXPECT_EQ(add.family, WidgetFamily::systemMedium);
  // --family may come before --add.
  EXPECT_EQ(Command::parse({"--family", "small", "--add", "X"}).family, WidgetFamily::systemSmall);
  const Command remove = Command::parse({"--remove", "3"});
  EXPECT_EQ(remove.action, Command::Action::remove);
  EXPECT_EQ(remove.id, 3);
  EXPECT_EQ(Command::parse({"--list", "--extension", "/x.so"}).extensionPath, "/x.so");
  EXPECT_EQ(Command::parse({"--help"}).action, Command::Action::help);
}

TEST(WidgetHostCommandLine, RejectsBadInput) {
  // Covers missing values, unknown families, ids that are not whole positive numbers, two actions
  // at once, a family without --add, and unknown flags.
  const std::vector<std::vector<std::string>> cases = {
      {"--add"},
      {"--add", "WatchlistGlance"},
      {"--add", "WatchlistGlance", "--family", "huge"},
      {"--add", "WatchlistGlance", "--family", "extraLarge"},
      {"--remove", "x"},
      {"--remove", "0"},
      {"--remove", "2x"},
      {"--list", "--remove", "1"},
      {"--family", "small"},
      {"--frobnicate"},
  };
  for (const auto& args : cases) {
    EXPECT_THROW(Command::parse(args), Command::UsageError) << testing::PrintToString(args);
  }
}

// Returns the load error's message, or an empty string when the library loads.
std::string loadError(const std::string& path) {
  try {
    WidgetExtension::load(path);
  } catch (const WidgetExtension::LoadError& e) {
    return e.what();
  }
  return "";
}

TEST(WidgetExtension, MissingBrokenOrForeignLibrariesAreClearErrors) {
  test::TempDir dir;
  const std::string missing = (dir.path() / "none.so").string();
  EXPECT_EQ(loadError(missing),
            "The widget extension " + missing + " cannot be used: no such file.");

  const std::string broken = (dir.path() / "broken.so").string();
  std::ofstream(broken) << "not a library";
  // Only the prefix is checked, because the rest of the message for a file that is not a library
  // comes from the system loader.
  EXPECT_NE(loadError(broken).find("The widget extension " + broken + " cannot be used: "),
            std::string::npos);

  // A real shared library without the entry point.
  Dl_info info{};
  // dladdr finds the file of the SQLite library this test is linked against: a real shared object
  // that lacks the widget entry point.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&sqlite3_libversion), &info), 0);
  EXPECT_NE(loadError(info.dli_fname).find("it has no entry point nb_widget_extension_main."),
            std::string::npos);
}

TEST(WidgetExtension, TheBuiltExtensionOffersBothWidgetsAndReadsTheAppGroup) {
  auto extension = WidgetExtension::load(kExtension);
  ASSERT_EQ(extension->widgets().size(), 2u);
  EXPECT_EQ(extension->widgets()[0]->kind(), "WatchlistGlance");
  EXPECT_EQ(extension->widgets()[1]->kind(), "DailyBrief");
  // Asking for an unknown kind gives null.
  EXPECT_FALSE(extension->widget("Nothing"));

  // The application side writes; the library, with its own copy of the record code, reads.
  AppGroupContainer::write(
      std::vector<AppGroupContainer::WatchlistRow>{{"AMD", std::nullopt, 1, 2, std::nullopt, 3.0}},
      AppGroupContainer::kWatchlistKey);
  const TimelineProvider& provider = extension->widget("WatchlistGlance")->provider();
  Timeline timeline;
  // The completion must run before getTimeline returns, since the result is checked right after
  // the call.
  provider.getTimeline({}, [&](Timeline t) { timeline = std::move(t); });
  ASSERT_EQ(timeline.entries.size(), 1u);
  // The reload date is about 900 s ahead. The 890 lower bound allows for time spent between the
  // provider's clock read and this one.
  const double inFuture = timeline.policy.date.timeIntervalSince(Date::now());
  EXPECT_GT(inFuture, 890);
  EXPECT_LE(inFuture, 900);
  EXPECT_NE(timeline.entries[0], nullptr);
}

}  // namespace
}  // namespace nb
