/*
 * Checks PrivateFolder::ensure, which returns no value on success and a reason text on refusal,
 * and ensureOrReport, which returns true when it refuses and passes each refusal to an observer.
 * Every test builds a tree under a fresh temporary folder: a base folder, the application's folder
 * and its Downloads folder. Permission bits are read with lstat, so a link's own mode is seen
 * rather than its target's. The cases cover making missing levels with mode 0700, closing looser
 * ones, and refusing links, files and other users' folders at the application's levels. Links
 * above those levels are followed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/PrivateFolder.hpp"
#include "support/TempDir.hpp"

namespace nb {
namespace {

namespace fs = std::filesystem;

// lstat makes a symbolic link report its own mode. Its result is ignored, so a missing path reads
// as mode 0 from the zeroed struct. The mask keeps the permission, setuid, setgid and sticky bits
// and drops the file type.
unsigned modeOf(const fs::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

class PrivateFolderTest : public testing::Test {
 protected:
  // $XDG_CACHE_HOME/app.nimbaro.desktop/Downloads, say: the last two levels are the
  // application's own.
  fs::path base() const { return temp.path() / "cache"; }
  fs::path own() const { return base() / "app.nimbaro.desktop"; }
  fs::path folder() const { return own() / "Downloads"; }

  test::TempDir temp{"nb-private-folder"};
  // Where another user would like Nimbaro's files to go.
  fs::path elsewhere() const { return temp.path() / "elsewhere"; }
};

TEST_F(PrivateFolderTest, MissingFoldersAreMadeForThisUserAlone) {
  // The 2 matches the fixture's two trailing levels that belong to the application, own() and
  // folder(); the checks below expect both at 0700.
  EXPECT_EQ(PrivateFolder::ensure(folder(), 2), std::nullopt);
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_EQ(modeOf(own()), 0700u);
  EXPECT_EQ(modeOf(folder()), 0700u);
  EXPECT_EQ(PrivateFolder::ensure(folder(), 2), std::nullopt) << "and used again";
}

TEST_F(PrivateFolderTest, AFolderOfThisUsersThatOthersCouldEnterIsClosedToThem) {
  fs::create_directories(folder());
  fs::permissions(own(), fs::perms(0777));
  fs::permissions(folder(), fs::perms(0755));
  EXPECT_EQ(PrivateFolder::ensure(folder(), 2), std::nullopt);
  EXPECT_EQ(modeOf(own()), 0700u);
  EXPECT_EQ(modeOf(folder()), 0700u);
}

// Another local user made the application's folder, or one below it, a link to a folder of
// their own before the first run: refused, and nothing is made or changed over there.
TEST_F(PrivateFolderTest, ALinkAtAnyOwnLevelIsRefusedAndNothingIsWrittenThere) {
  struct Case {
    const char* what;
    fs::path link;
  };
  const Case cases[] = {{"the application's folder", own()}, {"the folder itself", folder()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case leaves a link behind, so the tree is removed before the next case builds its own.
    fs::remove_all(base());
    fs::remove_all(elsewhere());
    fs::create_directories(elsewhere());
    // Opening elsewhere() to everyone lets the last check see any mode change that ensure makes
    // through the link.
    fs::permissions(elsewhere(), fs::perms(0777));
    fs::create_directories(c.link.parent_path());
    fs::create_directory_symlink(elsewhere(), c.link);
    auto refused = PrivateFolder::ensure(folder(), 2);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused, c.link.string() + " is a symbolic link, not a folder of this user's");
    EXPECT_TRUE(fs::is_empty(elsewhere()));
    EXPECT_EQ(modeOf(elsewhere()), 0777u) << "left as its owner made it";
  }
}

TEST_F(PrivateFolderTest, AFileOrAnotherUsersFolderIsRefused) {
  fs::create_directories(own());
  std::ofstream(folder()) << "in the way";
  EXPECT_EQ(PrivateFolder::ensure(folder(), 2), folder().string() + " is not a folder");

  fs::remove(folder());
  fs::create_directories(folder());
  // Giving a folder to uid 4242 needs privilege; without it, the second half is skipped.
  if (::chown(own().c_str(), 4242, 4242) != 0) GTEST_SKIP() << "cannot give a folder away here";
  EXPECT_EQ(PrivateFolder::ensure(folder(), 2), own().string() + " belongs to another user");
}

// The user's own folders above (~/.cache) are theirs to arrange: a link there is followed.
TEST_F(PrivateFolderTest, TheUsersOwnFoldersAboveMayBeLinks) {
  fs::create_directories(elsewhere());
  fs::create_directory_symlink(elsewhere(), base());
  EXPECT_EQ(PrivateFolder::ensure(folder(), 2), std::nullopt);
  EXPECT_TRUE(fs::is_directory(elsewhere() / "app.nimbaro.desktop" / "Downloads"));
}

TEST_F(PrivateFolderTest, EachRefusedFolderIsReportedOnceAlsoBeforeAnyoneListens) {
  fs::create_directories(elsewhere());
  fs::create_directories(base());
  fs::create_directory_symlink(elsewhere(), own());
  // ensureOrReport returns true for a refusal. Two calls made before any observer is set still
  // yield a single report once one is set.
  EXPECT_TRUE(PrivateFolder::ensureOrReport(folder(), 2));
  EXPECT_TRUE(PrivateFolder::ensureOrReport(folder(), 2));
  std::vector<PrivateFolder::Refusal> told;
  PrivateFolder::setRefusalObserver([&](const PrivateFolder::Refusal& r) { told.push_back(r); });
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].folder, folder().string());
  EXPECT_EQ(told[0].reason, own().string() + " is a symbolic link, not a folder of this user's");
  EXPECT_TRUE(PrivateFolder::ensureOrReport(folder(), 2));
  EXPECT_EQ(told.size(), 1u);
  // Only one trailing level is checked here and it passes, so false comes back and nothing new is
  // reported.
  EXPECT_FALSE(PrivateFolder::ensureOrReport(base() / "fine", 1));
  EXPECT_EQ(told.size(), 1u);
  PrivateFolder::setRefusalObserver(nullptr);
}

}  // namespace
}  // namespace nb
