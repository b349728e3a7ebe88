/*
 * Implements both of FlowLayout's passes with the same wrapping rule, so the height sizeThatFits
 * reports matches where placeSubviews puts the rows.
 */
#include "Nimbaro/assistant/FlowLayout.hpp"

#include <algorithm>

namespace nb {

FlowLayout::Size FlowLayout::sizeThatFits(std::optional<double> proposedWidth,
                                          const std::vector<Size>& children) const {
  if (!proposedWidth || children.empty()) return {0, 0};
  const double maxWidth = *proposedWidth;
  double x = 0, y = 0, rowHeight = 0;
  for (const Size& c : children) {
    // Since x must be above 0 to wrap, a child wider than the row still gets a row of its own.
    // Example: width 100, spacing 8, children 60 and 50: 60+8+50 is 118, which is over 100, so the
    // second child wraps.
    if (x > 0 && x + c.width > maxWidth) {
      y += rowHeight + spacing;
      x = c.width + spacing;
      rowHeight = c.height;
    } else {
      x += c.width + spacing;
      rowHeight = std::max(rowHeight, c.height);
    }
  }
  // The height is the last row's top plus that row's height; no spacing is added after the last
  // row.
  return {maxWidth, y + rowHeight};
}

std::vector<FlowLayout::Point> FlowLayout::placeSubviews(const Rect& bounds,
                                                         const std::vector<Size>& children) const {
  std::vector<Point> out;
  out.reserve(children.size());
  const double left = bounds.x;
  const double right = bounds.x + bounds.width;
  double x = left, y = bounds.y, rowHeight = 0;
  for (const Size& c : children) {
    if (x + c.width > right && x > left) {
      x = left;
      y += rowHeight + spacing;
      rowHeight = 0;
    }
    out.push_back({x, y});
    x += c.width + spacing;
    rowHeight = std::max(rowHeight, c.height);
  }
  return out;
}

}  // namespace nb
