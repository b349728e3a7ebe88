// Where small panel windows go: the monitor chosen for a point, and the origin on it by the
// assistant's rule (centred below the top) and the menu-bar glance's (at the click).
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
  EXPECT_EQ(PanelPlacement::centredBelowTop(kMonitors[1], {720, 300}, 80), (Point{600, 112}));
  EXPECT_EQ(PanelPlacement::centredBelowTop(kMonitors[0], {720, 300}, 80), (Point{-1000, 80}));
  // A monitor narrower than the panel: its left edge stays on the screen.
  const Monitor narrow{{0, 0, 640, 480}, {0, 0, 640, 480}, true};
  EXPECT_EQ(PanelPlacement::centredBelowTop(narrow, {720, 300}, 80), (Point{0, 80}));
}

// The menu-bar glance opens from a tray click on the primary monitor (a 32-pixel bar at the top),
// 320 by 400.
TEST(PanelPlacementTest, AtAClickCentredUnderItAndKeptInsideTheUsableArea) {
  struct Case {
    const char* label;
    std::optional<Point> click;
    Point origin;
  } cases[] = {
      {"in the top bar: just below the bar", Point{1000, 10}, {840, 32}},
      {"in the upper half: just below the click", Point{1000, 300}, {840, 304}},
      {"in the lower half: just above the click", Point{1000, 1070}, {840, 666}},
      {"near the right edge: kept inside", Point{1910, 10}, {1600, 32}},
      {"near the left edge: kept inside", Point{5, 10}, {0, 32}},
      {"no click: centred below the top", std::nullopt, {800, 64}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(PanelPlacement::atClick(kMonitors[1], {320, 400}, c.click), c.origin);
  }
}

TEST(PanelPlacementTest, ClampingMovesOnlyAsFarAsNeeded) {
  const PanelPlacement::Rect area{100, 50, 800, 600};
  struct Case {
    Point origin;
    Point clamped;
  } cases[] = {
      {{300, 200}, {300, 200}},  // inside already
      {{50, 20}, {100, 50}},     // past the top-left corner
      {{700, 500}, {600, 450}},  // past the bottom-right corner
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PanelPlacement::clampedInside(area, c.origin, {300, 200}), c.clamped);
  }
  EXPECT_EQ(PanelPlacement::clampedInside(area, {300, 200}, {1000, 700}), (Point{100, 50}))
      << "larger than the area: its top-left corner";
}

}  // namespace
}  // namespace nb
