// The nimbaro-widgets program as a user runs it: placing, listing and removing widgets, and
// the errors for a missing or broken extension library.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/TempDir.hpp"

namespace nb {
namespace {

const std::string kHost = std::string(NB_BINARY_DIR) + "/src/nimbaro-widgets";

struct Result {
  int status = -1;
  std::string output;  // stdout and stderr
};

// `environment`: assignments put before the program ("NAME='value' ...").
Result runHost(const std::string& arguments, const std::string& environment = "") {
  Result r;
  // --add and --remove open the display for its work area: leak reports from the toolkit's and
  // fontconfig's process-lifetime caches are not ours to fix (as for the GUI tests).
  const std::string command = environment + "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" '" +
                              kHost + "' " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) r.output += buffer.data();
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(WidgetHostProgram, PlacesListsAndRemovesWidgets) {
  Result list = runHost("--list");
  ASSERT_EQ(list.status, 0) << list.output;
  EXPECT_TRUE(contains(list.output, "No widgets are placed."));
  EXPECT_TRUE(contains(list.output, "WatchlistGlance (small, medium, large): Watchlist Glance"));
  EXPECT_TRUE(contains(list.output, "DailyBrief (medium, large): Daily Brief"));

  Result add = runHost("--add WatchlistGlance --family medium");
  ASSERT_EQ(add.status, 0) << add.output;
  EXPECT_TRUE(contains(add.output, "Placed widget 1: WatchlistGlance (medium) at 24,24"));
  ASSERT_EQ(runHost("--add DailyBrief --family large").status, 0);

  list = runHost("--list");
  EXPECT_TRUE(contains(list.output, "1\tWatchlistGlance\tmedium\t24,24\n"));
  EXPECT_TRUE(contains(list.output, "2\tDailyBrief\tlarge\t24,210\n"));

  Result remove = runHost("--remove 1");
  EXPECT_EQ(remove.status, 0) << remove.output;
  list = runHost("--list");
  EXPECT_FALSE(contains(list.output, "WatchlistGlance\tmedium"));
  // The one below moves up into the free place.
  EXPECT_TRUE(contains(list.output, "2\tDailyBrief\tlarge\t24,24\n")) << list.output;
  EXPECT_EQ(runHost("--remove 1").status, 1);
}

// Placing the first widget makes the user's autostart entry, starting this host; removing the
// last one removes it. Nothing system-wide is needed for the widgets to come back.
TEST(WidgetHostProgram, TheAutostartEntryFollowsThePlacedWidgets) {
  const std::filesystem::path entry = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) /
                                      "autostart" / "app.nimbaro.desktop.WidgetHost.desktop";
  ASSERT_FALSE(std::filesystem::exists(entry));
  ASSERT_EQ(runHost("--add WatchlistGlance --family small").status, 0);
  ASSERT_TRUE(std::filesystem::exists(entry));
  std::ifstream in(entry);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(contains(text, "\nExec=" + std::filesystem::canonical(kHost).string() + "\n"))
      << text;
  ASSERT_EQ(runHost("--add DailyBrief --family medium").status, 0);
  Result removed = runHost("--remove 1");
  ASSERT_EQ(removed.status, 0) << removed.output;
  EXPECT_TRUE(std::filesystem::exists(entry)) << "one widget is still placed";
  ASSERT_EQ(runHost("--remove 2").status, 0);
  EXPECT_FALSE(std::filesystem::exists(entry));
}

// --help, --version and --list answer without writing a file: no store, no entry.
TEST(WidgetHostProgram, InquiriesWriteNothing) {
  test::TempDir home;
  const std::string env = "XDG_DATA_HOME='" + (home.path() / "data").string() +
                          "' XDG_CONFIG_HOME='" + (home.path() / "config").string() +
                          "' XDG_CACHE_HOME='" + (home.path() / "cache").string() + "' ";
  Result version = runHost("--version", env);
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(contains(version.output, "nimbaro-widgets 1.")) << version.output;
  EXPECT_EQ(runHost("--help", env).status, 0);
  Result list = runHost("--list", env);
  EXPECT_EQ(list.status, 0) << list.output;
  EXPECT_TRUE(contains(list.output, "No widgets are placed."));
  EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

TEST(WidgetHostProgram, RefusesWidgetsAndSizesTheExtensionDoesNotOffer) {
  Result unknown = runHost("--add Weather --family small");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(contains(unknown.output,
                       "there is no widget \"Weather\". Widgets: WatchlistGlance DailyBrief"));
  Result small = runHost("--add DailyBrief --family small");
  EXPECT_EQ(small.status, 2);
  EXPECT_TRUE(contains(small.output, "DailyBrief comes in medium, large, not small."));
  Result usage = runHost("--add DailyBrief");
  EXPECT_EQ(usage.status, 2);
  EXPECT_TRUE(contains(usage.output, "--add needs --family small, medium or large."));
  EXPECT_TRUE(contains(usage.output, "Usage: nimbaro-widgets"));
}

TEST(WidgetHostProgram, AMissingOrBrokenExtensionIsAClearError) {
  test::TempDir dir;
  const std::string missing = (dir.path() / "libNimbaroWidgets.so").string();
  Result r = runHost("--extension '" + missing + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "nimbaro-widgets: The widget extension " + missing +
                          " cannot be used: no such file.\n");

  std::ofstream(missing) << "not a library";
  r = runHost("--list --extension '" + missing + "'");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      contains(r.output, "nimbaro-widgets: The widget extension " + missing + " cannot be used: "));
}

}  // namespace
}  // namespace nb
