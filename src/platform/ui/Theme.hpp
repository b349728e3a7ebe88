#pragma once

#include <cstdint>
#include <optional>

namespace nb {

// The light or dark look of the whole application. GTK 4.8 has no colour-scheme setting of
// its own, so following the desktop means listening to the desktop portal's
// "org.freedesktop.appearance" "color-scheme" and mapping it onto GTK's
// gtk-application-prefer-dark-theme. Main thread only.
class Theme {
 public:
  enum class Appearance {
    followSystem,  // the desktop's preference, also when it changes later
    light,
    dark,
  };
  // The desktop's preference as the portal states it (0, 1, 2).
  enum class SystemColorScheme { noPreference, preferDark, preferLight };

  Theme() = delete;

  // The value gtk-application-prefer-dark-theme gets; none: GTK's own default (the desktop's
  // GTK settings), for a desktop that states no preference or has no portal.
  static std::optional<bool> preferDarkTheme(Appearance appearance,
                                             std::optional<SystemColorScheme> system);
  // The portal's number; none for a value the portal does not define.
  static std::optional<SystemColorScheme> systemColorSchemeFromPortal(std::uint32_t value);

  // Applies `appearance` to every window of the process at once. The first call starts
  // listening to the desktop portal; its answer, and every later change, is applied while the
  // appearance follows the system. Without a display nothing is drawn and nothing happens.
  static void setApplicationAppearance(Appearance appearance);
  static Appearance applicationAppearance();
  // The desktop's preference as last heard; none before the portal answered or without one.
  static std::optional<SystemColorScheme> systemColorScheme();
};

}  // namespace nb
