// The flow layout's measuring and placing on plain sizes.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Nimbaro/assistant/FlowLayout.hpp"

namespace nb {
namespace {

using FlowSize = FlowLayout::Size;
using FlowPoint = FlowLayout::Point;

// The gap between chips and between rows is 8. At width 100, two chips reach 40+8+40=88; a third
// would end at 136, so it wraps to y 20+8=28, and the height is 28+20=48.
TEST(FlowLayoutTest, RowsWrapAtTheWidth) {
  struct Case {
    const char* label;
    double width;
    std::vector<FlowSize> children;
    FlowSize size;
    std::vector<FlowPoint> places;
  } cases[] = {
      {"three chips in width 100",
       100,
       {{40, 20}, {40, 20}, {40, 20}},
       {100, 48},
       {{0, 0}, {48, 0}, {0, 28}}},
      {"an exact fit counts the spacing", 88, {{40, 20}, {40, 20}}, {88, 20}, {{0, 0}, {48, 0}}},
      {"one too wide stays on its row", 50, {{80, 10}, {10, 10}}, {50, 28}, {{0, 0}, {0, 18}}},
      {"width 0", 0, {{5, 10}, {5, 12}, {5, 14}}, {0, 52}, {{0, 0}, {0, 18}, {0, 38}}},
      {"the tallest of a row decides",
       100,
       {{30, 10}, {30, 30}, {80, 5}},
       {100, 43},
       {{0, 0}, {38, 0}, {0, 38}}},
      {"the width is the proposed one", 500, {{10, 10}}, {500, 10}, {{0, 0}}},
  };
  FlowLayout layout;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(layout.sizeThatFits(c.width, c.children), c.size);
    // Placing uses a rectangle at the origin with the proposed width and the measured height.
    EXPECT_EQ(layout.placeSubviews({0, 0, c.width, c.size.height}, c.children), c.places);
  }
}

TEST(FlowLayoutTest, NothingToMeasureGivesZero) {
  FlowLayout layout;
  EXPECT_EQ(layout.sizeThatFits(100.0, {}), (FlowSize{0, 0}));
  // Having no children, or no proposed width, measures as zero.
  EXPECT_EQ(layout.sizeThatFits(std::nullopt, {{40, 20}}), (FlowSize{0, 0}));
  EXPECT_TRUE(layout.placeSubviews({0, 0, 100, 0}, {}).empty());
}

TEST(FlowLayoutTest, PlacesInsideTheGrantedRectangle) {
  // Spacing 4, with points offset by the rectangle's origin: 10+20+4=34. A third chip would need
  // 68 > 50, so it wraps to y 20+5+4=29.
  FlowLayout layout{4};
  EXPECT_EQ(layout.placeSubviews({10, 20, 50, 40}, {{20, 5}, {20, 5}, {20, 5}}),
            (std::vector<FlowPoint>{{10, 20}, {34, 20}, {10, 29}}));
}

}  // namespace
}  // namespace nb
