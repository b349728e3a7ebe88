/*
 * Translates the application's symbol names into icon-theme names through one constant table of
 * pairs, searched front to back on each lookup. iconName answers the table's icon name or nothing.
 * iconNameOrFallback builds on it, turning a miss into the fallback icon and copying the result
 * into an owned string. entries hands out the whole table as a read-only view.
 */
#include "platform/ui/SymbolImage.hpp"

#include <array>

namespace nb {

namespace {

// Sorted by symbol name, one entry per symbol.
constexpr auto kEntries = std::to_array<SymbolImage::Entry>({
    {"arrow.clockwise", "view-refresh-symbolic"},
    {"arrow.triangle.2.circlepath", "view-refresh-symbolic"},
    {"arrow.up.circle.fill", "go-up-symbolic"},
    {"bell.badge", "preferences-system-notifications-symbolic"},
    {"bolt.fill", "power-profile-performance-symbolic"},
    {"chart.bar.xaxis", "x-office-spreadsheet-symbolic"},
    {"chart.line.uptrend.xyaxis", "x-office-presentation-symbolic"},
    {"chart.xyaxis.line", "x-office-spreadsheet-symbolic"},
    {"checkmark", "object-select-symbolic"},
    {"checkmark.circle.fill", "emblem-ok-symbolic"},
    {"chevron.down", "pan-down-symbolic"},
    {"chevron.left", "pan-start-symbolic"},
    {"chevron.right", "pan-end-symbolic"},
    {"creditcard", "auth-smartcard-symbolic"},
    {"doc.text", "x-office-document-symbolic"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
    {"gear", "emblem-system-symbolic"},
    {"globe", "web-browser-symbolic"},
    {"info.circle", "dialog-information-symbolic"},
    {"line.3.horizontal.decrease.circle", "view-sort-descending-symbolic"},
    {"menubar.rectangle", "view-more-horizontal-symbolic"},
    {"mic", "audio-input-microphone-symbolic"},
    {"mic.fill", "media-record-symbolic"},
    {"newspaper", "text-x-generic-symbolic"},
    {"person.crop.circle", "avatar-default-symbolic"},
    {"person.crop.rectangle", "x-office-address-book-symbolic"},
    {"plus", "list-add-symbolic"},
    {"questionmark.circle", "dialog-question-symbolic"},
    // The sidebar toggle: "show the sidebar" while it is hidden, two panes while it is shown.
    {"sidebar.leading", "sidebar-show-symbolic"},
    {"sidebar.left", "view-dual-symbolic"},
    {"sparkles", "starred-symbolic"},
    {"square.and.arrow.down", "document-save-symbolic"},
    {"square.grid.2x2", "view-grid-symbolic"},
    {"star", "non-starred-symbolic"},
    {"stop.circle.fill", "media-playback-stop-symbolic"},
    {"xmark", "window-close-symbolic"},
    {"xmark.octagon.fill", "dialog-error-symbolic"},
});

}  // namespace

// A linear scan compares whole names, so "mic" matches only the "mic" entry and never "mic.fill".
// With one entry per symbol, at most one entry can match.
std::optional<std::string_view> SymbolImage::iconName(std::string_view symbolName) {
  for (const Entry& e : kEntries) {
    if (e.symbolName == symbolName) return e.iconName;
  }
  return std::nullopt;
}

// value_or picks the fallback's view when the lookup misses, and both views refer to string
// literals. Example: "gear" gives "emblem-system-symbolic", while "cog" gives
// "image-missing-symbolic".
std::string SymbolImage::iconNameOrFallback(std::string_view symbolName) {
  return std::string(iconName(symbolName).value_or(fallbackIconName));
}

// Several symbols share one icon name (both refresh arrows map to view-refresh-symbolic), so the
// table cannot be read backwards as a one-to-one map.
std::span<const SymbolImage::Entry> SymbolImage::entries() {
  return kEntries;
}

}  // namespace nb
