#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/UUID.hpp"
#include "platform/log/Logger.hpp"
#include "unit/webparts/CoordinatorFixture.hpp"

namespace nb::test {
namespace {

namespace fs = std::filesystem;
using Coordinator = WebViewContainer::Coordinator;

struct NameCase {
  std::string suggested;
  std::string saved;
};

TEST(DownloadFileName, KeepsASingleNameInsideTheDownloadFolder) {
  const std::string longStem(300, 'a');
  // 100 three-byte characters: cutting must not split one.
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "\xE2\x82\xAC";
  const NameCase cases[] = {
      {"report.csv", "report.csv"},
      {"", "Nimbaro-export"},
      {"../../etc/passwd", "passwd"},
      {"..", "Nimbaro-export"},
      {".", "Nimbaro-export"},
      {"../", "Nimbaro-export"},
      {"a/b/c.txt", "c.txt"},
      {"/absolute/path.txt", "path.txt"},
      {"dir\\..\\evil.exe", "evil.exe"},
      {"reports/", "reports"},
      {"bad\nname\t.txt", "badname.txt"},
      {std::string("nul\0byte.bin", 12), "nulbyte.bin"},
      {"\n", "Nimbaro-export"},
      {".hidden", ".hidden"},
      {"...", "..."},
      {"Quartal Übersicht.pdf", "Quartal Übersicht.pdf"},
      {longStem + ".csv", std::string(251, 'a') + ".csv"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Coordinator::downloadFileName(c.suggested), c.saved) << c.suggested;
  }
  const std::string cut = Coordinator::downloadFileName(wide);
  EXPECT_LE(cut.size(), 255u);
  EXPECT_EQ(cut.size() % 3, 0u) << "cut at a character boundary";
}

class DownloadTest : public CoordinatorTest {
 protected:
  std::shared_ptr<FakeDownload> start(const std::string& name) {
    return view->startDownload(URL::parse("https://nimbaro.app/export"), name, "text/csv");
  }

  std::shared_ptr<Coordinator> coordinator = makeCoordinator();
  std::shared_ptr<FakeWebView> view = makeServedView(coordinator);
};

TEST_F(DownloadTest, SavesIntoAFolderOfItsOwnAndOpensTheFinishedFile) {
  auto download = start("signals.csv");
  ASSERT_TRUE(download->destination());
  const fs::path destination = *download->destination();
  EXPECT_EQ(destination.filename(), "signals.csv");
  EXPECT_EQ(destination.parent_path().parent_path(), temp.path() / "NimbaroDownloads");
  EXPECT_TRUE(UUID::parse(destination.parent_path().filename().string()));
  EXPECT_EQ(UUID::parse(destination.parent_path().filename().string())->uuidString(),
            destination.parent_path().filename().string())
      << "the standard upper-case form";
  EXPECT_TRUE(fs::is_directory(destination.parent_path()));
  EXPECT_EQ(coordinator->downloadDestinations.at(download.get()), destination.string());

  std::ofstream(destination) << "ticker\n";
  download->finish();
  EXPECT_TRUE(coordinator->downloadDestinations.empty());
  EXPECT_TRUE(openedFiles().empty()) << "opened from the main queue";
  executor.runUntilIdle();
  EXPECT_EQ(openedFiles(), std::vector<std::string>{destination.string()});
}

TEST_F(DownloadTest, EachDownloadGetsANewFolder) {
  auto first = start("same.csv");
  auto second = start("same.csv");
  ASSERT_TRUE(first->destination() && second->destination());
  EXPECT_NE(*first->destination(), *second->destination());
  EXPECT_EQ(coordinator->downloadDestinations.size(), 2u);
}

TEST_F(DownloadTest, AHostileSuggestedNameStaysInsideTheFolder) {
  auto download = start("../../../../tmp/owned.sh");
  ASSERT_TRUE(download->destination());
  const fs::path destination = *download->destination();
  EXPECT_EQ(destination.filename(), "owned.sh");
  EXPECT_EQ(destination.parent_path().parent_path(), temp.path() / "NimbaroDownloads");
}

TEST_F(DownloadTest, AFailedDownloadIsLoggedAndForgotten) {
  LogCapture log;
  auto download = start("x.csv");
  WebError error;
  error.kind = WebError::Kind::network;
  error.message = "The network connection was lost";
  download->fail(error);
  EXPECT_TRUE(coordinator->downloadDestinations.empty());
  EXPECT_EQ(log.count("[Nimbaro] download failed: The network connection was lost"), 1u);
  executor.runUntilIdle();
  EXPECT_TRUE(opened.opened().empty());
}

TEST_F(DownloadTest, AFolderThatCannotBeMadeCancelsTheDownload) {
  // The download root is a file: no folder can be made below it.
  std::ofstream(temp.path() / "NimbaroDownloads") << "in the way";
  LogCapture log;
  auto download = start("x.csv");
  EXPECT_FALSE(download->destination());
  EXPECT_TRUE(download->isCancelled());
  EXPECT_EQ(log.countContaining("[Nimbaro] download destination create failed: "), 1u);
  EXPECT_TRUE(coordinator->downloadDestinations.empty());
}

TEST_F(DownloadTest, AFinishWithoutDestinationDoesNothing) {
  auto other = FakeWebView::make();
  auto download = std::make_shared<FakeDownload>(other, URL::parse("https://nimbaro.app/x"),
                                                 NavigationResponse{});
  coordinator->downloadDidFinish(*download);
  executor.runUntilIdle();
  EXPECT_TRUE(opened.opened().empty());
}

}  // namespace
}  // namespace nb::test
