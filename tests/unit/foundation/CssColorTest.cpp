#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/foundation/CssColor.hpp"

namespace nb {
namespace {

TEST(CssColor, WritesChannelsAndTheOpacityTimesTheColoursOwn) {
  struct Case {
    Color color;
    double opacity;
    const char* css;
  };
  const Case cases[] = {
      {Color::fromRGB255(255, 0, 0), 1.0, "rgba(255,0,0,1.000)"},
      {Color::fromRGB255(27, 106, 203), 0.35, "rgba(27,106,203,0.350)"},
      {Color::fromRGB255(10, 20, 30, 0.5), 0.5, "rgba(10,20,30,0.250)"},
      // Out of range stays inside CSS's range.
      {Color{1.5, -0.2, 0.5, 1}, 2.0, "rgba(255,0,128,1.000)"},
  };
  for (const Case& c : cases) EXPECT_EQ(cssColor(c.color, c.opacity), c.css);
}

// GTK sets the user's locale at start; a decimal comma there must not reach a style sheet. The
// German locale is compiled into a folder of the test's own (glibc reads LOCPATH at each
// setlocale), so the case runs where the system has no locale but C installed.
TEST(CssColor, KeepsTheDecimalPointUnderACommaLocale) {
  char folder[] = "/tmp/nb-css-locale-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string compile =
      std::string("localedef -i de_DE -f UTF-8 ") + folder + "/de_DE.UTF-8 >/dev/null 2>&1";
  const bool compiled = std::system(compile.c_str()) == 0;
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  setenv("LOCPATH", folder, 1);
  const bool comma = compiled && std::setlocale(LC_NUMERIC, "de_DE.UTF-8") &&
                     std::localeconv()->decimal_point == std::string(",");
  const std::string css = cssColor(Color::white(), 0.35);
  std::setlocale(LC_NUMERIC, before.c_str());
  unsetenv("LOCPATH");
  std::system((std::string("rm -rf ") + folder).c_str());
  ASSERT_TRUE(comma) << "the German locale could not be compiled with localedef (Debian: locales)";
  EXPECT_EQ(css, "rgba(255,255,255,0.350)");
}

}  // namespace
}  // namespace nb
