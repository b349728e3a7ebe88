/*
 * Maps each widget family to its name and its pixel size, and a name back to its family.
 */
#include "platform/widgethost/WidgetFamily.hpp"

namespace nb {

std::string_view widgetFamilyName(WidgetFamily family) {
  switch (family) {
    case WidgetFamily::systemSmall:
      return "small";
    case WidgetFamily::systemMedium:
      return "medium";
    case WidgetFamily::systemLarge:
      return "large";
    case WidgetFamily::systemExtraLarge:
      return "extraLarge";
  }
  // Reached only for a value outside the four enumerators, such as a cast integer; it then answers
  // as medium.
  return "medium";
}

std::optional<WidgetFamily> widgetFamilyFromName(std::string_view name) {
  // Tries the four families in turn, so only the exact text matches: "Small" or "small " gives
  // none.
  for (WidgetFamily f : {WidgetFamily::systemSmall, WidgetFamily::systemMedium,
                         WidgetFamily::systemLarge, WidgetFamily::systemExtraLarge}) {
    if (widgetFamilyName(f) == name) return f;
  }
  return std::nullopt;
}

WidgetSize widgetSize(WidgetFamily family) {
  switch (family) {
    case WidgetFamily::systemSmall:
      return {170, 170};
    case WidgetFamily::systemMedium:
      return {364, 170};
    case WidgetFamily::systemLarge:
      return {364, 382};
    case WidgetFamily::systemExtraLarge:
      return {764, 382};
  }
  // The same medium fallback for a value outside the enumerators.
  return {364, 170};
}

}  // namespace nb
