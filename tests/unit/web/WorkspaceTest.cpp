#include <gtest/gtest.h>

#include <fstream>

#include "platform/ui/Workspace.hpp"
#include "support/TempDir.hpp"

namespace nb {
namespace {

TEST(Workspace, RecordsInsteadOfLaunchingWhileRecording) {
  test::TempDir dir("nb-workspace");
  auto file = (dir.path() / "report.csv").string();
  std::ofstream(file) << "a,b\n";

  Workspace::Recording outer;
  {
    Workspace::Recording inner;
    EXPECT_TRUE(Workspace::shared().openURL(*URL::parse("https://example.com/privacy-policy")));
    EXPECT_TRUE(Workspace::shared().openFile(file));
    EXPECT_EQ(inner.opened(),
              (std::vector<Workspace::Opened>{
                  {Workspace::Opened::Kind::url, "https://example.com/privacy-policy"},
                  {Workspace::Opened::Kind::file, file}}));
  }
  EXPECT_TRUE(outer.opened().empty()) << "the innermost recording sees the opens";
  EXPECT_TRUE(Workspace::shared().openURL(*URL::parse("mailto:a@b.c")));
  EXPECT_EQ(outer.opened().size(), 1u);
}

TEST(Workspace, MissingOrRelativeFilesAreNotOpened) {
  Workspace::Recording recording;
  EXPECT_FALSE(Workspace::shared().openFile("/no/such/file.bin"));
  EXPECT_FALSE(Workspace::shared().openFile("relative.txt"));
  EXPECT_TRUE(recording.opened().empty());
}

}  // namespace
}  // namespace nb
