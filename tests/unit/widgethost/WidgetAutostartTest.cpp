// The widget host's per-user autostart entry: made with the first widget, left as the user set
// it while widgets stay, removed with the last; the program path as an Exec field holds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/widgethost/WidgetAutostart.hpp"
#include "support/TempDir.hpp"

namespace nb {
namespace {

std::string readAutostartEntry(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(WidgetAutostart, IsMadeWithTheFirstWidgetAndRemovedWithTheLast) {
  test::TempDir dir;
  const auto path = dir.path() / "config" / "autostart" / "host.desktop";
  WidgetAutostart autostart(path, "/usr/bin/nimbaro-widgets", "app.icon");
  autostart.update(false);
  EXPECT_FALSE(std::filesystem::exists(path));
  autostart.update(true);
  const std::string text = readAutostartEntry(path);
  EXPECT_NE(text.find("\nExec=/usr/bin/nimbaro-widgets\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nIcon=app.icon\n"), std::string::npos) << text;
  EXPECT_EQ(std::filesystem::status(path.parent_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  // Switched off in the session settings: another widget placed leaves it so.
  std::ofstream(path) << "[Desktop Entry]\nHidden=true\n";
  autostart.update(true);
  EXPECT_EQ(readAutostartEntry(path), "[Desktop Entry]\nHidden=true\n");
  autostart.update(false);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(WidgetAutostart, AFolderThatCannotBeMadeIsAClearError) {
  test::TempDir dir;
  std::ofstream(dir.path() / "file") << "x";
  WidgetAutostart autostart(dir.path() / "file" / "autostart" / "host.desktop", "/bin/h", "i");
  EXPECT_THROW(autostart.update(true), std::runtime_error);
}

TEST(WidgetAutostart, TheProgramIsQuotedAsAnExecFieldHoldsIt) {
  struct Case {
    const char* program;
    const char* field;
  };
  for (const Case& c : {
           Case{"/usr/bin/nimbaro-widgets", "/usr/bin/nimbaro-widgets"},
           Case{"/home/a b/nimbaro-widgets", "\"/home/a b/nimbaro-widgets\""},
           Case{"/opt/100%/w", "\"/opt/100%%/w\""},
           Case{"/x/$HOME/`w`", "\"/x/\\\\$HOME/\\\\`w\\\\`\""},
           Case{"/x/a\"b\\c", "\"/x/a\\\\\"b\\\\\\\\c\""},
       }) {
    EXPECT_EQ(WidgetAutostart::execField(c.program), c.field) << c.program;
  }
}

}  // namespace
}  // namespace nb
