#pragma once

#include <optional>

namespace nb {

// The geometry a page asked for with window.open(url, name, "width=…,height=…"), in points.
// Members the page did not give are none.
struct WindowFeatures {
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> width;
  std::optional<double> height;

  bool operator==(const WindowFeatures&) const = default;
};

}  // namespace nb
