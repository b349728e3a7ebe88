// The size a new main window opens at: its own 1440 × 900 where the screen has room, never
// more than the screen's usable area, its 1024 × 700 minimum giving way on a smaller screen,
// and the size and maximized state the last window left.
#include <gtest/gtest.h>

#include <optional>

#include "platform/ui/WindowSizing.hpp"

namespace nb {
namespace {

constexpr Size kDefault{1440, 900};
constexpr Size kMinimum{1024, 700};

TEST(WindowSizingTest, ANewWindowFitsTheUsableArea) {
  struct Case {
    const char* label;
    std::optional<Size> usable;
    Size size;
    Size minimum;
  } cases[] = {
      {"a large screen", Size{1920, 1168}, kDefault, kMinimum},
      {"a 1366 x 768 laptop", Size{1366, 768}, {1366, 768}, {1024, 700}},
      {"the laptop with a 32-point panel", Size{1366, 736}, {1366, 736}, {1024, 700}},
      {"1920 x 1080 at twice the scale", Size{960, 540}, {960, 540}, {960, 540}},
      {"screen not known", std::nullopt, kDefault, kMinimum},
      {"no area reported", Size{0, 0}, kDefault, kMinimum},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto opening = WindowSizing::opening(kDefault, kMinimum, c.usable);
    EXPECT_EQ(opening.size, c.size);
    EXPECT_EQ(opening.minimum, c.minimum);
    EXPECT_FALSE(opening.maximized);
  }
}

TEST(WindowSizingTest, TheLastWindowsSizeAndStateComeBackWithinTheScreen) {
  struct Case {
    const char* label;
    WindowSizing::Saved saved;
    std::optional<Size> usable;
    Size size;
    bool maximized;
  } cases[] = {
      {"its size", {{1200, 800}, false}, Size{1920, 1168}, {1200, 800}, false},
      {"maximized over its size", {{1200, 800}, true}, Size{1920, 1168}, {1200, 800}, true},
      {"larger than this screen", {{1900, 1150}, false}, Size{1366, 768}, {1366, 768}, false},
      {"below the minimum", {{600, 400}, false}, Size{1920, 1168}, kMinimum, false},
      {"no area: the window's own", {{0, 0}, true}, Size{1920, 1168}, kDefault, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto opening = WindowSizing::opening(kDefault, kMinimum, c.usable, c.saved);
    EXPECT_EQ(opening.size, c.size);
    EXPECT_EQ(opening.minimum, WindowSizing::opening(kDefault, kMinimum, c.usable).minimum);
    EXPECT_EQ(opening.maximized, c.maximized);
  }
}

}  // namespace
}  // namespace nb
