#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Nimbaro/service/AppGroupContainer.hpp"
#include "platform/log/Logger.hpp"
#include "platform/widgethost/PlacedWidgetStore.hpp"
#include "platform/widgethost/WidgetExtension.hpp"
#include "platform/widgethost/WidgetHostCommandLine.hpp"
#include "support/TempDir.hpp"

namespace nb {
namespace {

using Command = WidgetHostCommandLine;

const std::string kExtension =
    std::string(NB_BINARY_DIR) + "/src/NimbaroWidgets/libNimbaroWidgets.so";

std::shared_ptr<DefaultsSuite> freshSuite() {
  static int counter = 0;
  return DefaultsSuite::open("nb.test.widgethost." + std::to_string(++counter));
}

TEST(PlacedWidgetStore, AddsInAColumnRemovesByIdAndKeepsOrder) {
  PlacedWidgetStore store(freshSuite());
  EXPECT_TRUE(store.all().empty());
  const PlacedWidget a = store.add("WatchlistGlance", WidgetFamily::systemSmall);
  const PlacedWidget b = store.add("DailyBrief", WidgetFamily::systemLarge);
  const PlacedWidget c = store.add("WatchlistGlance", WidgetFamily::systemMedium);
  EXPECT_EQ(a, (PlacedWidget{1, "WatchlistGlance", WidgetFamily::systemSmall, 24, 24}));
  EXPECT_EQ(b.y, 24 + 170 + 16);
  EXPECT_EQ(c.y, b.y + 382 + 16);
  EXPECT_EQ(store.all(), (std::vector<PlacedWidget>{a, b, c}));

  EXPECT_TRUE(store.remove(b.id));
  EXPECT_FALSE(store.remove(b.id));
  EXPECT_EQ(store.all(), (std::vector<PlacedWidget>{a, c}));
  // Ids are not reused while a later one exists.
  EXPECT_EQ(store.add("DailyBrief", WidgetFamily::systemMedium).id, 4);
}

TEST(PlacedWidgetStore, UnreadableValueIsLoggedAndReplacedAtTheNextChange) {
  auto suite = freshSuite();
  PlacedWidgetStore store(suite);
  LogCapture log;
  for (const char* bad : {"{", R"({"widgets":[{"id":1}]})",
                          R"({"widgets":[{"id":1,"kind":"K","family":"huge","x":0,"y":0}]})"}) {
    suite->set(PlacedWidgetStore::kKey, dataFromString(bad));
    EXPECT_TRUE(store.all().empty()) << bad;
  }
  EXPECT_EQ(log.countContaining("The placed widgets cannot be read"), 3u);
  store.add("DailyBrief", WidgetFamily::systemMedium);
  EXPECT_EQ(store.all().size(), 1u);
}

TEST(WidgetHostCommandLine, ParsesEachAction) {
  EXPECT_EQ(Command::parse({}).action, Command::Action::run);
  const Command add = Command::parse({"--add", "WatchlistGlance", "--family", "medium"});
  EXPECT_EQ(add.action, Command::Action::add);
  EXPECT_EQ(add.kind, "WatchlistGlance");
  EXPECT_EQ(add.family, WidgetFamily::systemMedium);
  EXPECT_EQ(Command::parse({"--family", "small", "--add", "X"}).family, WidgetFamily::systemSmall);
  const Command remove = Command::parse({"--remove", "3"});
  EXPECT_EQ(remove.action, Command::Action::remove);
  EXPECT_EQ(remove.id, 3);
  EXPECT_EQ(Command::parse({"--list", "--extension", "/x.so"}).extensionPath, "/x.so");
  EXPECT_EQ(Command::parse({"--help"}).action, Command::Action::help);
}

TEST(WidgetHostCommandLine, RejectsBadInput) {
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
  EXPECT_NE(loadError(broken).find("The widget extension " + broken + " cannot be used: "),
            std::string::npos);

  // A real shared library without the entry point.
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&sqlite3_libversion), &info), 0);
  EXPECT_NE(loadError(info.dli_fname).find("it has no entry point nb_widget_extension_main."),
            std::string::npos);
}

TEST(WidgetExtension, TheBuiltExtensionOffersBothWidgetsAndReadsTheAppGroup) {
  auto extension = WidgetExtension::load(kExtension);
  ASSERT_EQ(extension->widgets().size(), 2u);
  EXPECT_EQ(extension->widgets()[0]->kind(), "WatchlistGlance");
  EXPECT_EQ(extension->widgets()[1]->kind(), "DailyBrief");
  EXPECT_FALSE(extension->widget("Nothing"));

  // The application side writes; the library, with its own copy of the record code, reads.
  AppGroupContainer::write(
      std::vector<AppGroupContainer::WatchlistRow>{{"AMD", std::nullopt, 1, 2, std::nullopt, 3.0}},
      AppGroupContainer::kWatchlistKey);
  const TimelineProvider& provider = extension->widget("WatchlistGlance")->provider();
  Timeline timeline;
  provider.getTimeline({}, [&](Timeline t) { timeline = std::move(t); });
  ASSERT_EQ(timeline.entries.size(), 1u);
  const double inFuture = timeline.policy.date.timeIntervalSince(Date::now());
  EXPECT_GT(inFuture, 890);
  EXPECT_LE(inFuture, 900);
  EXPECT_NE(timeline.entries[0], nullptr);
}

}  // namespace
}  // namespace nb
