// Where the floating panel goes: the monitor under the pointer and the origin on it.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/ui/PanelPlacement.hpp"

namespace nb {
namespace {

using Monitor = PanelPlacement::Monitor;
using Point = PanelPlacement::Point;

// Two side by side: a 1920×1080 primary on the right with a 32-point top bar, and a
// 1280×1024 one on the left.
const std::vector<Monitor> kMonitors = {
    {{-1280, 0, 1280, 1024}, {-1280, 0, 1280, 1024}, false},
    {{0, 0, 1920, 1080}, {0, 32, 1920, 1048}, true},
};

TEST(PanelPlacementTest, TheMonitorUnderThePointerWins) {
  struct Case {
    const char* label;
    std::optional<Point> pointer;
    std::optional<std::size_t> chosen;
  } cases[] = {
      {"on the secondary", Point{-100, 500}, 0},
      {"on the primary", Point{100, 500}, 1},
      {"the left edge counts", Point{-1280, 0}, 0},
      {"the right edge does not", Point{1920, 10}, 1},
      {"below every monitor: the primary", Point{-100, 1050}, 1},
      {"no pointer: the primary", std::nullopt, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(PanelPlacement::chooseMonitor(kMonitors, c.pointer), c.chosen);
  }
  EXPECT_EQ(PanelPlacement::chooseMonitor({}, Point{0, 0}), std::nullopt);
  std::vector<Monitor> noPrimary = kMonitors;
  noPrimary[1].primary = false;
  EXPECT_EQ(PanelPlacement::chooseMonitor(noPrimary, Point{5000, 5000}), 0u);
}

TEST(PanelPlacementTest, CentredEightyBelowTheTopOfTheUsableArea) {
  EXPECT_EQ(PanelPlacement::origin(kMonitors[1], 720, 300, 80), (Point{600, 112}));
  EXPECT_EQ(PanelPlacement::origin(kMonitors[0], 720, 300, 80), (Point{-1000, 80}));
}

}  // namespace
}  // namespace nb
