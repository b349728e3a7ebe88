/*
 * Checks how the coordinator saves downloads: the name it derives from the page's suggestion, the
 * folder it makes for each download under the download root, the permissions it sets, and whether
 * the finished file is opened or the user is told instead. Tests drive a fake web view through the
 * fixture. start() asks the coordinator for a destination, the test writes the bytes itself and
 * calls finish() or fail(), then runs the fake executor so that deferred opening and gathered
 * messages happen. The told, opened and downloadsInProgress fixtures record what the user would
 * see. Messages are held for DownloadNotices::gatherTime before they appear and stay until
 * dismissed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Nimbaro/web/DownloadNotices.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/log/Logger.hpp"
#include "unit/webparts/CoordinatorFixture.hpp"

namespace nb::test {
namespace {

namespace fs = std::filesystem;
using Coordinator = WebViewContainer::Coordinator;

// One name suggested by a page, and the exact name the coordinator must save it under.
struct NameCase {
  std::string suggested;
  std::string saved;
};

// `count` replacement characters (U+FFFD, three bytes each).
std::string replaced(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "\xEF\xBF\xBD";
  return out;
}

// Every expected name here is at most 244 bytes: 240 'a' plus ".csv", 244 'b' unchanged, and 241
// 'b' plus ".gz", so a too long name keeps only its last extension and loses stem bytes. Invalid
// bytes become replacement characters and are cut in whole characters: 300 stray bytes give 81 of
// them (243 bytes), and with a dot on each side 80 (240 bytes plus two dots, 242), since 81 would
// reach 245. The 244 bytes plus the 11 of ".wkdownload" make 255.
TEST(DownloadFileName, KeepsASingleNameInsideTheDownloadFolder) {
  const std::string longStem(300, 'a');
  // 100 three-byte characters: cutting must not split one.
  std::string wide;
  for (int i = 0; i < 100; ++i) wide += "\xE2\x82\xAC";
  // Path parts, separators of either kind, and control or NUL bytes are dropped. A name that ends
  // up empty, "." or ".." falls back to "Nimbaro-export", while "..." and a leading dot are kept.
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
      // Room is left for the engine's temporary suffix (".wkdownload").
      {longStem + ".csv", std::string(240, 'a') + ".csv"},
      {std::string(244, 'b'), std::string(244, 'b')},
      {std::string(245, 'b') + ".tar.gz", std::string(241, 'b') + ".gz"},
      // Found by fuzzing: bytes that are no UTF-8 never cut down to "." or "..".
      {"." + std::string(300, '\x80') + ".", "." + replaced(80) + "."},
      {std::string(300, '\x80'), replaced(81)},
      {"\xff", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Coordinator::downloadFileName(c.suggested), c.saved) << c.suggested;
  }
  // A second pass checks every result, not just the expected ones, for the two rules a saved name
  // must keep: valid UTF-8 and the byte limit.
  for (const auto& c : cases) {
    const std::string name = Coordinator::downloadFileName(c.suggested);
    EXPECT_TRUE(text::isValidUTF8(name)) << c.suggested;
    EXPECT_LE(name.size(), Coordinator::maximumDownloadNameBytes) << c.suggested;
  }
  const std::string cut = Coordinator::downloadFileName(wide);
  EXPECT_LE(cut.size(), Coordinator::maximumDownloadNameBytes);
  // The wide input is 300 bytes of three-byte characters, so a cut that lands inside a character
  // would leave a length that is no multiple of 3.
  EXPECT_EQ(cut.size() % 3, 0u) << "cut at a character boundary";
}

// Fixture for downloads through one served view. Its helpers bundle the start, write, finish and
// message steps that most tests share.
class DownloadTest : public CoordinatorTest {
 protected:
  std::shared_ptr<FakeDownload> start(const std::string& name,
                                      const std::string& type = "text/csv") {
    // Every download comes from the same in-app address. The returned download already carries the
    // destination the coordinator chose, or none when it refused.
    return view->startDownload(URL::parse("https://nimbaro.app/export"), name, type);
  }

  // Downloads `name` with `content` and finishes it; the user clicked in the page just
  // before, unless `userStarted` is false. Any message about it is shown and closed.
  fs::path download(const std::string& name, const std::string& content,
                    const std::string& type = "application/octet-stream", bool userStarted = true) {
    // The input is recorded before the download starts, which is what allows the finished file to
    // be opened.
    if (userStarted) view->simulateUserInput();
    auto d = start(name, type);
    EXPECT_TRUE(d->destination());
    // Without a destination there is nowhere to write, so an empty path is returned after the
    // failed expectation.
    if (!d->destination()) return {};
    // The test stands in for the engine: it writes the bytes itself before reporting the download
    // finished.
    std::ofstream(*d->destination(), std::ios::binary) << content;
    d->finish();
    showMessages();
    return *d->destination();
  }

  // Lets the gathered messages show, and closes them.
  void showMessages() {
    // Runs the work that finish() queued before moving the clock past the gathering time, so any
    // notice is on screen when it is dismissed.
    executor.runUntilIdle();
    ASSERT_TRUE(executor.advance(DownloadNotices::gatherTime));
    dismissMessages();
  }

  static unsigned mode(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    // Keeps only the permission bits, so the result compares directly with 0700 or 0600. If stat
    // fails, the zeroed struct gives 0 and the comparison fails.
    return info.st_mode & 07777;
  }

  // Declared before view because members are built in order, and makeServedView needs the
  // coordinator already made.
  std::shared_ptr<Coordinator> coordinator = makeCoordinator();
  std::shared_ptr<FakeWebView> view = makeServedView(coordinator);
};

// A saved file lands in downloads/<UUID>/<name>, with the UUID in its upper-case standard form.
// The coordinator tracks the destination per download until that download finishes.
TEST_F(DownloadTest, SavesIntoAFolderOfItsOwnAndOpensTheFinishedFile) {
  view->simulateUserInput();
  auto download = start("signals.csv");
  ASSERT_TRUE(download->destination());
  const fs::path destination = *download->destination();
  EXPECT_EQ(destination.filename(), "signals.csv");
  EXPECT_EQ(destination.parent_path().parent_path(), temp.path() / "downloads");
  EXPECT_TRUE(UUID::parse(destination.parent_path().filename().string()));
  EXPECT_EQ(UUID::parse(destination.parent_path().filename().string())->uuidString(),
            destination.parent_path().filename().string())
      << "the standard upper-case form";
  EXPECT_TRUE(fs::is_directory(destination.parent_path()));
  EXPECT_EQ(coordinator->downloadDestinations.at(download.get()), destination.string());

  std::ofstream(destination) << "ticker\n";
  download->finish();
  // Finishing drops the map entry at once, while opening waits for the executor.
  EXPECT_TRUE(coordinator->downloadDestinations.empty());
  EXPECT_TRUE(openedFiles().empty()) << "opened from the main queue";
  executor.runUntilIdle();
  EXPECT_EQ(openedFiles(), std::vector<std::string>{destination.string()});
  // An opened file needs no message.
  EXPECT_TRUE(told.empty());
}

TEST_F(DownloadTest, OnlyThisUserCanEnterTheFoldersOrReadTheFiles) {
  const fs::path file = download("signals.csv", "ticker\n", "text/csv");
  // The root, the folder of the download and the file are all closed to other users.
  EXPECT_EQ(mode(temp.path() / "downloads"), 0700u);
  EXPECT_EQ(mode(file.parent_path()), 0700u);
  EXPECT_EQ(mode(file), 0600u);
}

TEST_F(DownloadTest, AFolderOthersCouldEnterIsClosedToThem) {
  fs::create_directories(temp.path() / "downloads");
  // A root made open to everyone beforehand is narrowed back to 0700 when the next download
  // starts, not refused.
  fs::permissions(temp.path() / "downloads", fs::perms(0777));
  ASSERT_TRUE(start("x.csv")->destination());
  EXPECT_EQ(mode(temp.path() / "downloads"), 0700u);
}

TEST_F(DownloadTest, ADownloadFolderThatIsALinkIsNotUsed) {
  // Someone put a link where the folder belongs, to have the files land in their folder.
  fs::create_directories(temp.path() / "elsewhere");
  // The download root is a symbolic link to another folder. The coordinator must detect it rather
  // than write through it.
  fs::create_directory_symlink(temp.path() / "elsewhere", temp.path() / "downloads");
  LogCapture log;
  auto d = start("x.csv");
  EXPECT_FALSE(d->destination());
  EXPECT_TRUE(d->isCancelled());
  EXPECT_EQ(log.countContaining("is a symbolic link, not a folder of this user's"), 1u);
  // Nothing was written through the link.
  EXPECT_TRUE(fs::is_empty(temp.path() / "elsewhere"));
  // The user must act, so the window says it, once however many downloads follow.
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].message, "Downloads cannot be saved");
  EXPECT_EQ(told[0].detail, (temp.path() / "downloads").string() +
                                " is a symbolic link, not a folder of this user's. Nimbaro writes "
                                "nothing there. Remove it, or make it a folder of your own that "
                                "only you can open, and download again.");
  // A second refusal for the same reason neither saves the file nor adds another message.
  EXPECT_FALSE(start("y.csv")->destination());
  EXPECT_EQ(told.size(), 1u);
}

// A file judged able to run programs is saved and kept but not opened. The judgement comes from
// its extension in any case, from its announced type, or from its first bytes. Each case must give
// the same message, one log line and a kept file.
TEST_F(DownloadTest, AFileThatCanRunIsNeverOpened) {
  struct Case {
    const char* name;
    const char* type;
    std::string content;
  };
  const Case cases[] = {
      {"launcher.desktop", "application/octet-stream", "[Desktop Entry]\nExec=sh -c id\n"},
      {"Launcher.DESKTOP", "text/plain", "x"},
      {"install.sh", "text/plain", "echo hi\n"},
      {"tool.AppImage", "application/octet-stream", "x"},
      {"setup.exe", "application/octet-stream", "x"},
      {"notes", "application/x-shellscript", "echo hi\n"},
      {"notes.txt", "application/x-desktop; charset=utf-8", "x"},
      {"report", "application/octet-stream",
       std::string("\x7f"
                   "ELF\x02\x01\x01",
                   7)},
      {"report.dat", "application/octet-stream", "#!/bin/sh\nid\n"},
      {"entry.dat", "text/plain", "# a comment\n[Desktop Entry]\nExec=id\n"},
      // What the desktop itself calls scripts and programs (found by fuzzing the lists).
      {"x.pm", "application/octet-stream", "x"},
      {"x.t", "text/plain", "x"},
      {"x.perl", "application/octet-stream", "x"},
      {"x.pod", "application/octet-stream", "x"},
      {"x.al", "application/octet-stream", "x"},
      {"x.py3", "application/octet-stream", "x"},
      {"x.pyi", "application/octet-stream", "x"},
      {"x.pyx", "application/octet-stream", "x"},
      {"x.wsgi", "application/octet-stream", "x"},
      {"x.awk", "application/octet-stream", "x"},
      {"x.sage", "application/octet-stream", "x"},
      {"report.dat", "application/octet-stream", "BEGIN {\n  print 1\n}\n"},
      {"notes", "text/x-perl", "x"},
  };
  for (const auto& c : cases) {
    // download() dismisses each message, so the records are cleared to count this case alone.
    told.clear();
    opened.clear();
    LogCapture log;
    // Names such as "report" and "report.dat" with a generic type can only be caught by their
    // content. "notes.txt" is caught by its type despite its harmless extension.
    const fs::path file = download(c.name, c.content, c.type);
    EXPECT_TRUE(openedFiles().empty()) << c.name;
    ASSERT_EQ(told.size(), 1u) << c.name;
    EXPECT_EQ(told[0].message, std::string("“") + c.name + "” was downloaded but not opened");
    EXPECT_EQ(told[0].detail,
              "Files that can run programs are never opened from a page. It was saved in " +
                  file.parent_path().string() + ".");
    EXPECT_EQ(log.countContaining("not opened: it can run programs"), 1u) << c.name;
    EXPECT_TRUE(fs::exists(file)) << c.name << ": kept for the user";
  }
  // Files of other kinds still open.
  opened.clear();
  // These four use the default userStarted, so each opens. The count below covers only them
  // because opened was cleared.
  download("chart.png", "\x89PNG", "image/png");
  download("brief.pdf", "%PDF-1.7", "application/pdf");
  // JSON derives from JavaScript in the desktop's database, but it is data.
  download("signals.json", "{\"a\": 1}", "application/json");
  download("table.csv", "ticker,price\nAAPL,1\n", "text/csv");
  EXPECT_EQ(openedFiles().size(), 4u);
}

TEST_F(DownloadTest, TheUserIsToldWhenNoApplicationOpensTheFile) {
  // The fixture's opener now reports failure, so the file stays saved and the user is told where
  // it is.
  filesOpen = false;
  const fs::path file = download("export.zip", "PK", "application/zip");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].message, "No application can open “export.zip”");
  EXPECT_EQ(told[0].detail, "It was saved in " + file.parent_path().string() + ".");
}

TEST_F(DownloadTest, EachDownloadGetsANewFolder) {
  // Equal names do not collide: each start gets its own folder, and both destinations are tracked
  // until they finish.
  auto first = start("same.csv");
  auto second = start("same.csv");
  ASSERT_TRUE(first->destination() && second->destination());
  EXPECT_NE(*first->destination(), *second->destination());
  EXPECT_EQ(coordinator->downloadDestinations.size(), 2u);
}

TEST_F(DownloadTest, AHostileSuggestedNameStaysInsideTheFolder) {
  // Only the last path part survives, and the folder is still a new one under the download root.
  auto download = start("../../../../tmp/owned.sh");
  ASSERT_TRUE(download->destination());
  const fs::path destination = *download->destination();
  EXPECT_EQ(destination.filename(), "owned.sh");
  EXPECT_EQ(destination.parent_path().parent_path(), temp.path() / "downloads");
}

TEST_F(DownloadTest, AFailedDownloadIsLoggedAndForgotten) {
  LogCapture log;
  auto download = start("x.csv");
  WebError error;
  error.kind = WebError::Kind::network;
  error.message = "The network connection was lost";
  // Failure removes the destination from the map at once. The error text goes to the log
  // unchanged, and nothing is opened afterwards.
  download->fail(error);
  EXPECT_TRUE(coordinator->downloadDestinations.empty());
  EXPECT_EQ(log.count("[Nimbaro] download failed: The network connection was lost"), 1u);
  executor.runUntilIdle();
  EXPECT_TRUE(opened.opened().empty());
}

TEST_F(DownloadTest, AFolderThatCannotBeMadeCancelsTheDownload) {
  // The download root is a file: no folder can be made below it.
  std::ofstream(temp.path() / "downloads") << "in the way";
  LogCapture log;
  auto download = start("x.csv");
  EXPECT_FALSE(download->destination());
  EXPECT_TRUE(download->isCancelled());
  EXPECT_EQ(log.countContaining("[Nimbaro] download destination create failed: "), 1u);
  EXPECT_TRUE(coordinator->downloadDestinations.empty());
}

// A download the page's script started with no click or key of the user's nearby is saved, not
// opened, and the user is told where; one that follows the user's action within a few seconds
// (an export prepared after the click) opens.
TEST_F(DownloadTest, OnlyADownloadTheUserStartedOpensByItself) {
  // Without userStarted, the file is saved and kept but not opened, with its own message and log
  // line.
  LogCapture log;
  const fs::path scripted = download("signals.csv", "a,b\n", "text/csv", /*userStarted=*/false);
  EXPECT_TRUE(openedFiles().empty());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].message, "“signals.csv” was downloaded but not opened");
  EXPECT_EQ(told[0].detail,
            "The page started this download without a click or a key press of yours, so it was "
            "not opened. It was saved in " +
                scripted.parent_path().string() + ".");
  EXPECT_EQ(log.countContaining("not opened: the user did not start it"), 1u);
  EXPECT_TRUE(fs::exists(scripted));

  struct Case {
    std::chrono::seconds sinceClick;
    bool opens;
  };
  // Input 4 seconds before the download still counts and 6 seconds does not, so the allowed gap
  // lies between the two.
  for (const Case c : {Case{std::chrono::seconds(4), true}, Case{std::chrono::seconds(6), false}}) {
    opened.clear();
    view->simulateUserInput();
    // The clock moves after the input, so the download starts that long after it.
    ASSERT_TRUE(executor.advance(c.sinceClick));
    download("export.csv", "a,b\n", "text/csv", /*userStarted=*/false);
    EXPECT_EQ(openedFiles().size(), c.opens ? 1u : 0u) << c.sinceClick.count() << " s";
  }
}

// A page that starts twenty downloads gets one message, not twenty windows; what comes while
// it is on screen comes as one more once it is closed.
TEST_F(DownloadTest, ABurstOfDownloadsGivesOneMessage) {
  // There is no user input in this test, so none of the twenty opens. The odd indexes get ".sh",
  // and those must fold into the same count instead of giving a message of their own.
  std::vector<std::shared_ptr<FakeDownload>> burst;
  for (int i = 0; i < 20; ++i) {
    burst.push_back(start("part-" + std::to_string(i) + (i % 2 ? ".sh" : ".csv")));
  }
  for (auto& d : burst) {
    std::ofstream(*d->destination()) << "x";
    d->finish();
  }
  // The notice waits for the gathering time even after all the finishes have run.
  executor.runUntilIdle();
  EXPECT_TRUE(told.empty()) << "gathered first";
  ASSERT_TRUE(executor.advance(DownloadNotices::gatherTime));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].message, "20 files were downloaded but not opened");
  EXPECT_NE(told[0].detail.find(*burst[0]->destination()), std::string::npos) << told[0].detail;
  // The detail names some files in full and sums up the rest: 20 files with 15 summed means 5 are
  // listed.
  EXPECT_NE(told[0].detail.find("and 15 more in " + (temp.path() / "downloads").string()),
            std::string::npos)
      << told[0].detail;

  // These three finish while the first message is still up, so they wait behind it.
  for (int i = 0; i < 3; ++i) {
    auto d = start("late-" + std::to_string(i) + ".csv");
    d->finish();
  }
  executor.runUntilIdle();
  ASSERT_TRUE(executor.advance(std::chrono::seconds(5)));
  EXPECT_EQ(told.size(), 1u) << "the first message is still on screen";
  dismissMessages();
  // After dismissal, one more gathering time brings the three as a single message.
  ASSERT_TRUE(executor.advance(DownloadNotices::gatherTime));
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1].message, "3 files were downloaded but not opened");
  EXPECT_TRUE(openedFiles().empty());
}

// A download that runs longer than a moment is shown with how far it is, and the user can
// stop it: the part already downloaded goes.
TEST_F(DownloadTest, ALongDownloadShowsItsProgressAndCanBeCancelled) {
  view->simulateUserInput();
  // The last argument is the announced length, 2,000,000 bytes, which progress is measured
  // against.
  auto d = view->startDownload(URL::parse("https://nimbaro.app/export"), "big.csv", "text/csv",
                               2'000'000);
  ASSERT_TRUE(d->destination());
  std::ofstream(*d->destination()) << "partial";
  int changes = 0;
  // Counts each time the in-progress list tells its observers about a change.
  auto subscription = downloadsInProgress.observe([&] { ++changes; });
  ASSERT_EQ(downloadsInProgress.all().size(), 1u);
  // A download appears in all() at once, but in shown() only after momentBeforeShowing.
  EXPECT_TRUE(downloadsInProgress.shown().empty()) << "not before a moment has passed";
  ASSERT_TRUE(executor.advance(DownloadsInProgress::momentBeforeShowing));
  ASSERT_EQ(downloadsInProgress.shown().size(), 1u);
  EXPECT_GE(changes, 1);

  // One hundred pieces of 5,000 bytes make 500,000 of 2,000,000 bytes, a fraction of 0.25.
  // Observers hear of them once per progressInterval, not once per piece.
  for (int i = 0; i < 100; ++i) d->receive(5'000);  // many pieces between two frames
  changes = 0;
  ASSERT_TRUE(executor.advance(DownloadsInProgress::progressInterval));
  EXPECT_EQ(changes, 1) << "told once for the pieces in between";
  const auto item = downloadsInProgress.shown().at(0);
  EXPECT_EQ(item.name, "big.csv");
  EXPECT_DOUBLE_EQ(item.fraction().value_or(-1), 0.25);
  // Sizes use decimal units with one decimal: 500,000 bytes reads "500.0 kB" and 2,000,000 reads
  // "2.0 MB".
  EXPECT_EQ(item.progressText(), "500.0 kB of 2.0 MB");

  const fs::path folder = fs::path(*d->destination()).parent_path();
  // Cancelling by the shown item's id cancels the download, removes it from the list, and deletes
  // its folder along with the partial file.
  downloadsInProgress.cancel(item.id);
  EXPECT_TRUE(d->isCancelled());
  EXPECT_TRUE(downloadsInProgress.all().empty());
  EXPECT_FALSE(fs::exists(folder)) << "the partial file and its folder are gone";
  executor.runUntilIdle();
  EXPECT_TRUE(told.empty()) << "the user stopped it: nothing to tell";
}

TEST_F(DownloadTest, ADownloadLargerThanTheFreeSpaceIsRefused) {
  // 1,500,000 free bytes against an announced 2,000,000,000 give the "1.5 MB" and "2.0 GB" in the
  // refusal text.
  freeBytes = 1'500'000;
  view->simulateUserInput();
  LogCapture log;
  auto d = view->startDownload(URL::parse("https://nimbaro.app/export"), "huge.zip",
                               "application/zip", 2'000'000'000);
  EXPECT_FALSE(d->destination());
  EXPECT_TRUE(d->isCancelled());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].message, "“huge.zip” was not downloaded");
  EXPECT_EQ(told[0].detail, "It needs 2.0 GB, and the disk of " +
                                (temp.path() / "downloads").string() +
                                " has only 1.5 MB free. Make room and start the download again.");
  // The space check runs before any folder is made, so the root stays empty.
  EXPECT_TRUE(fs::is_empty(temp.path() / "downloads")) << "no folder left behind";
  EXPECT_TRUE(downloadsInProgress.all().empty());
  // One that fits, or whose length is not announced, goes ahead.
  EXPECT_TRUE(view->startDownload(URL::parse("https://nimbaro.app/export"), "small.zip",
                                  "application/zip", 1'000'000)
                  ->destination());
  // A download with no announced length is not held to the free space.
  EXPECT_TRUE(
      view->startDownload(URL::parse("https://nimbaro.app/export"), "unknown.zip")->destination());
}

TEST_F(DownloadTest, ADiskThatFillsEndsTheDownloadAndRemovesThePartialFile) {
  view->simulateUserInput();
  auto d = start("signals.csv");
  ASSERT_TRUE(d->destination());
  const std::string destination = *d->destination();
  std::ofstream(destination) << "part";
  // The engine's temporary file beside the destination must be removed as well.
  std::ofstream(destination + ".wkdownload") << "part";
  d->receive(4);
  WebError error;
  error.kind = WebError::Kind::fileSystem;
  error.message = "Error writing to file: No space left on device";
  // A file-system error removes the file, its temporary twin and the folder. The message repeats
  // the error and names the download root.
  d->fail(error);
  EXPECT_FALSE(fs::exists(destination));
  EXPECT_FALSE(fs::exists(destination + ".wkdownload"));
  EXPECT_FALSE(fs::exists(fs::path(destination).parent_path()));
  EXPECT_TRUE(downloadsInProgress.all().empty());
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].message, "“signals.csv” could not be saved");
  EXPECT_EQ(told[0].detail,
            "Error writing to file: No space left on device. The part already downloaded was "
            "removed from " +
                (temp.path() / "downloads").string() + ".");
  executor.runUntilIdle();
  EXPECT_TRUE(openedFiles().empty());
}

TEST_F(DownloadTest, AFinishWithoutDestinationDoesNothing) {
  // A download from a different view was never given a destination by this coordinator, so
  // finishing it must not open anything.
  auto other = FakeWebView::make();
  auto download = std::make_shared<FakeDownload>(other, URL::parse("https://nimbaro.app/x"),
                                                 NavigationResponse{});
  coordinator->downloadDidFinish(*download);
  executor.runUntilIdle();
  EXPECT_TRUE(opened.opened().empty());
}

}  // namespace
}  // namespace nb::test
