// How the General pane's theme choice and the desktop's colour-scheme preference decide the
// application's light or dark look.
#include <gtest/gtest.h>

#include <optional>

#include "platform/ui/Theme.hpp"

namespace nb {
namespace {

using Appearance = Theme::Appearance;
using Scheme = Theme::SystemColorScheme;

// Each case pairs the pane's appearance and the desktop scheme (nullopt when there is no portal
// answer) with the expected dark flag. An explicit light or dark choice decides alone, whatever
// the desktop says. followSystem copies a dark or light preference, and gives nullopt when the
// desktop has no preference or there is no portal.
TEST(SettingsThemeTest, AnOwnChoiceWinsAndFollowingUsesTheDesktopsPreference) {
  struct Case {
    const char* name;
    Appearance appearance;
    std::optional<Scheme> system;
    std::optional<bool> dark;  // none: GTK's own default
  };
  const Case cases[] = {
      {"light over a dark desktop", Appearance::light, Scheme::preferDark, false},
      {"dark over a light desktop", Appearance::dark, Scheme::preferLight, true},
      {"dark without a portal", Appearance::dark, std::nullopt, true},
      {"follow a dark desktop", Appearance::followSystem, Scheme::preferDark, true},
      {"follow a light desktop", Appearance::followSystem, Scheme::preferLight, false},
      {"follow a desktop without preference", Appearance::followSystem, Scheme::noPreference,
       std::nullopt},
      {"follow without a portal", Appearance::followSystem, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // All cases share one EXPECT line, so the trace names the case that failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Theme::preferDarkTheme(c.appearance, c.system), c.dark);
  }
}

TEST(SettingsThemeTest, PortalValuesMapOntoSchemesAndUnknownOnesAreIgnored) {
  // Portal value 0 maps to noPreference, 1 to preferDark and 2 to preferLight.
  EXPECT_EQ(Theme::systemColorSchemeFromPortal(0), Scheme::noPreference);
  EXPECT_EQ(Theme::systemColorSchemeFromPortal(1), Scheme::preferDark);
  EXPECT_EQ(Theme::systemColorSchemeFromPortal(2), Scheme::preferLight);
  // Any value outside 0–2, such as 3, gives nullopt rather than a guessed scheme.
  EXPECT_EQ(Theme::systemColorSchemeFromPortal(3), std::nullopt);
}

}  // namespace
}  // namespace nb
