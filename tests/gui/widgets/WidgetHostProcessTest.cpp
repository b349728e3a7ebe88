// The widget host program as a desktop runs it. At double scale (GDK_SCALE=2, a HiDPI screen) its
// two default widgets stand one under the other, apart, as at single scale.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "support/ChildProcess.hpp"
#include "support/WaitFor.hpp"

namespace nb {
namespace {

using namespace std::chrono_literals;
using test::ChildProcess;
using test::waitFor;

const std::string kScaledHostProgram = std::string(NB_BINARY_DIR) + "/src/nimbaro-widgets";

struct ScreenBox {
  int x, y, width, height;
  bool overlaps(const ScreenBox& o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
};

// The viewable widget windows, where the X server has them on the screen.
std::vector<ScreenBox> scaledWindows() {
  std::vector<ScreenBox> boxes;
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(
      popen("xdotool search --onlyvisible --name '^(Watchlist Glance|Daily Brief)$' 2>/dev/null",
            "r"),
      pclose);
  if (!pipe) return boxes;
  char line[64];
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return boxes;
  while (std::fgets(line, sizeof line, pipe.get())) {
    const ::Window id = std::stoul(line);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display.get(), id, &a) || a.map_state != IsViewable) continue;
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display.get(), id, DefaultRootWindow(display.get()), 0, 0, &x, &y,
                          &child);
    boxes.push_back(ScreenBox{x, y, a.width, a.height});
  }
  return boxes;
}

TEST(WidgetHostProcessTest, TheDefaultWidgetsStandApartAtDoubleScaleOn1920x1080Screen) {
  ChildProcess::Options options;
  options.setVariables["GDK_SCALE"] = "2";
  // The two `make run` places the first time.
  for (const char* widget : {"WatchlistGlance", "DailyBrief"}) {
    ChildProcess::Options add = options;
    add.arguments = {"--add", widget, "--family", "medium"};
    ChildProcess placing(kScaledHostProgram, add);
    ASSERT_EQ(placing.waitForExit(30s), 0) << placing.standardError();
  }
  ChildProcess host(kScaledHostProgram, options);
  std::vector<ScreenBox> shown;
  ASSERT_TRUE(waitFor(
      [&] {
        shown = scaledWindows();
        return shown.size() == 2 && shown[0].width > 0 && shown[1].width > 0;
      },
      60s))
      << host.standardError();
  // Settled where the host put them (the window manager maps, then moves).
  std::vector<ScreenBox> before;
  ASSERT_TRUE(waitFor(
      [&] {
        before = shown;
        shown = scaledWindows();
        return shown.size() == 2 && shown[0].x == before[0].x && shown[0].y == before[0].y &&
               shown[1].x == before[1].x && shown[1].y == before[1].y;
      },
      10s));
  for (const ScreenBox& b : shown) {
    SCOPED_TRACE(testing::Message() << b.width << "x" << b.height << " at " << b.x << "," << b.y);
    EXPECT_EQ(b.width, 2 * 364) << "a medium widget at double scale";
    EXPECT_EQ(b.height, 2 * 170);
    EXPECT_GE(b.x, 0);
    EXPECT_GE(b.y, 0);
    EXPECT_LE(b.x + b.width, 1920);
    EXPECT_LE(b.y + b.height, 1080);
  }
  EXPECT_FALSE(shown[0].overlaps(shown[1]))
      << shown[0].y << "+" << shown[0].height << " and " << shown[1].y << "+" << shown[1].height;
  host.terminate();
}

// `--list` on X11 opens the display without the host's toolkit set up: it warns of nothing and
// describes the X11 desktop's windows, not the one window of a Wayland desktop.
TEST(WidgetHostProcessTest, ListingOnX11WarnsOfNothingAndNamesNoWaylandWindow) {
  ChildProcess::Options add;
  add.arguments = {"--add", "WatchlistGlance", "--family", "medium"};
  ChildProcess placing(kScaledHostProgram, add);
  ASSERT_EQ(placing.waitForExit(30s), 0) << placing.standardError();

  // Both streams, as a user at a terminal sees them.
  std::string shown;
  {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen((kScaledHostProgram + " --list 2>&1").c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) shown += buffer;
  }
  EXPECT_EQ(shown.find("CRITICAL"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("WARNING"), std::string::npos) << shown;
  EXPECT_NE(shown.find("1\tWatchlistGlance\tmedium\t"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("in one window"), std::string::npos) << shown;
}

}  // namespace
}  // namespace nb
