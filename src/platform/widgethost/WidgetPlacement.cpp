/*
 * Computes widget positions column by column in 64-bit arithmetic and clamps each one to the
 * coordinate range a window can have.
 */
#include "platform/widgethost/WidgetPlacement.hpp"

#include <algorithm>
#include <cstdint>

namespace nb {

namespace {

int coordinate(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, WidgetPlacement::kMinCoordinate,
                                                   WidgetPlacement::kMaxCoordinate));
}

}  // namespace

std::vector<WidgetPlacement::Position> WidgetPlacement::arrange(
    const std::vector<WidgetFamily>& families, const WorkArea& area) {
  // In 64 bits: a work area at the far end of the coordinate range must not overflow.
  const std::int64_t left = std::int64_t{area.x} + kMargin;
  const std::int64_t top = std::int64_t{area.y} + kMargin;
  // A negative width or height counts as zero; for 0, 0, 1920, 1080 this gives left 24, top 24,
  // right 1896, bottom 1056.
  const std::int64_t right = std::int64_t{area.x} + std::max(area.width, 0) - kMargin;
  const std::int64_t bottom = std::int64_t{area.y} + std::max(area.height, 0) - kMargin;

  std::vector<Position> out;
  out.reserve(families.size());
  std::int64_t x = left;
  std::int64_t y = top;
  std::int64_t columnWidth = 0;
  for (WidgetFamily family : families) {
    const WidgetSize size = widgetSize(family);
    // A new column starts only after the column holds a widget, so a widget taller than the area
    // stays put. Small widgets in 1080 pixels go at y 24, 210, 396, 582, 768; a sixth at 954 would
    // end at 1124, past 1056, so it starts at x 24 + 170 + 16 = 210.
    if (y > top && y + size.height > bottom) {
      x += columnWidth + kGap;
      y = top;
      columnWidth = 0;
      if (x + size.width > right) x = left;
    }
    out.push_back(Position{coordinate(x), coordinate(y)});
    y += size.height + kGap;
    columnWidth = std::max<std::int64_t>(columnWidth, size.width);
  }
  return out;
}

}  // namespace nb
