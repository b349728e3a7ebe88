#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nb {

// The application names its icons after the symbol set it was designed with ("gear",
// "chart.line.uptrend.xyaxis"); on this desktop they are drawn from the icon theme under
// freedesktop names. This table is the one place that translates them.
class SymbolImage {
 public:
  struct Entry {
    std::string_view symbolName;
    std::string_view iconName;  // a symbolic icon of the freedesktop/Adwaita theme
  };

  // Drawn for a symbol the table does not know.
  static constexpr std::string_view fallbackIconName = "image-missing-symbolic";

  SymbolImage() = delete;

  // The icon name of a symbol; none for a symbol that is not in the table.
  static std::optional<std::string_view> iconName(std::string_view symbolName);
  // The icon name of a symbol, or the fallback icon.
  static std::string iconNameOrFallback(std::string_view symbolName);
  static std::span<const Entry> entries();
};

}  // namespace nb
