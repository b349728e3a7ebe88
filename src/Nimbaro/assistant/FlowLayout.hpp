#pragma once

#include <optional>
#include <vector>

namespace nb {

// Lines children up from left to right and starts a new row when the next child would pass
// the right edge, like words in a paragraph. Every child keeps its ideal size; rows align
// their children at the top and are as tall as their tallest child. No state between calls.
// The assistant view's follow-up chips use it through FlowLayoutManagerView.
struct FlowLayout {
  struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
  };
  struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
  };
  struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
  };

  double spacing = 8;

  // The size the container needs for the proposed width (none: the parent asks for the ideal
  // size, which is 0 by 0), given the children's ideal sizes in order. The width is always
  // the proposed one.
  Size sizeThatFits(std::optional<double> proposedWidth, const std::vector<Size>& children) const;
  // The top-left corner of each child inside `bounds`, by the same rule.
  std::vector<Point> placeSubviews(const Rect& bounds, const std::vector<Size>& children) const;
};

}  // namespace nb
