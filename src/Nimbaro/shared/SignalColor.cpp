#include "Nimbaro/shared/SignalColor.hpp"

#include <string>

#include "Nimbaro/shared/Palette.hpp"
#include "platform/foundation/Text.hpp"

namespace nb {

Color signalColor(std::optional<std::string_view> label) {
  if (!label) return Palette::neutral();
  // Line breaks are deliberately not trimmed: "buy\n" is not a plain "buy".
  const std::string t = text::lowercased(text::trimmingSpacesAndTabs(*label));
  if (t.empty()) return Palette::neutral();
  // Buy is tested first, so a label naming both phrases counts as bullish.
  if (text::contains(t, "strong buy") || t == "buy") return Palette::bullish();
  if (text::contains(t, "strong sell") || t == "sell") return Palette::bearish();
  return Palette::neutral();
}

}  // namespace nb
