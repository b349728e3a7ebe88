// The symbol-to-icon table.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/ui/SymbolImage.hpp"

namespace nb {
namespace {

TEST(SymbolImageTest, EverySymbolTheApplicationDrawsHasASymbolicIcon) {
  // Each symbol name the application draws must map to an icon whose name ends in "-symbolic". The
  // ASSERT stops at the first symbol without an icon.
  for (const char* symbol : {"gear",
                             "menubar.rectangle",
                             "bell.badge",
                             "sparkles",
                             "arrow.triangle.2.circlepath",
                             "person.crop.circle",
                             "info.circle",
                             "chart.line.uptrend.xyaxis",
                             "square.grid.2x2",
                             "chart.xyaxis.line",
                             "newspaper",
                             "doc.text",
                             "line.3.horizontal.decrease.circle",
                             "bolt.fill",
                             "creditcard",
                             "globe",
                             "plus",
                             "xmark",
                             "checkmark",
                             "chevron.down",
                             "sidebar.left",
                             "sidebar.leading"}) {
    auto icon = SymbolImage::iconName(symbol);
    ASSERT_TRUE(icon.has_value()) << symbol;
    EXPECT_TRUE(icon->ends_with("-symbolic")) << symbol;
  }
}

// The sidebar toggle shows which state it is in: shown and hidden must not look alike.
TEST(SymbolImageTest, TheTwoSidebarToggleSymbolsLookDifferent) {
  // Both sidebar symbols must have icons, and the two icons must differ.
  EXPECT_NE(SymbolImage::iconName("sidebar.left"), SymbolImage::iconName("sidebar.leading"));
}

TEST(SymbolImageTest, EachSymbolAppearsOnceAndUnknownOnesFallBack) {
  std::set<std::string> seen;
  // insert returns false in second on a duplicate, so any symbol listed twice in the table fails
  // and is named.
  for (const auto& entry : SymbolImage::entries()) {
    EXPECT_TRUE(seen.insert(std::string(entry.symbolName)).second) << entry.symbolName;
  }
  EXPECT_FALSE(SymbolImage::iconName("no.such.symbol").has_value());
  // Lookup is exact: a different case is an unknown symbol.
  EXPECT_FALSE(SymbolImage::iconName("Gear").has_value());  // names are case-sensitive
  // Unknown names give the fallback icon, while known names come through unchanged.
  EXPECT_EQ(SymbolImage::iconNameOrFallback("no.such.symbol"), SymbolImage::fallbackIconName);
  EXPECT_EQ(SymbolImage::iconNameOrFallback("gear"), "emblem-system-symbolic");
}

}  // namespace
}  // namespace nb
