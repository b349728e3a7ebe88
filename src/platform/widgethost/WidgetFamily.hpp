#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nb {

// The sizes a widget can be drawn in. A host places only the first three; the others exist so
// that a widget's view has an answer for a family it does not support.
enum class WidgetFamily { systemSmall, systemMedium, systemLarge, systemExtraLarge };

// "small", "medium", "large", "extraLarge".
std::string_view widgetFamilyName(WidgetFamily family);
// The family of a name above; none for any other text.
std::optional<WidgetFamily> widgetFamilyFromName(std::string_view name);

// The size of a placed widget of the family, in pixels: small 170 × 170, medium 364 × 170,
// large 364 × 382 (extra large: 764 × 382).
struct WidgetSize {
  int width = 0;
  int height = 0;
};
WidgetSize widgetSize(WidgetFamily family);

}  // namespace nb
