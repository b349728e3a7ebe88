// What a hostile page can do in a factory-made dashboard view (WebKitGTK), with the bridge, the
// coordinator's rules and the local service all real: a page on another port of the service's
// host, a frame of another origin, a sandboxed frame, script clicks without a user, messages
// with bytes after their end, and downloads that could run or whose names are too long.
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Nimbaro/service/APIClient.hpp"
#include "Nimbaro/web/Coordinator.hpp"
#include "Nimbaro/web/DownloadsInProgress.hpp"
#include "Nimbaro/web/PopoutWindow.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WebViewContainer.hpp"
#include "Nimbaro/web/views/DownloadsWindow.hpp"
#include "gui/webparts/PagePointer.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/log/Logger.hpp"
#include "platform/ui/Workspace.hpp"
#include "platform/web/WebKitView.hpp"
#include "platform/web/WebLoadRequest.hpp"
#include "platform/web/WebView.hpp"
#include "support/GuiTest.hpp"
#include "support/LocalService.hpp"
#include "support/Screenshot.hpp"
#include "support/TempDir.hpp"
#include "support/WidgetTree.hpp"
#include "support/XScreen.hpp"

namespace nb {
namespace {

namespace fs = std::filesystem;
using Coordinator = WebViewContainer::Coordinator;

// Percent-encodes every byte except letters, digits and "-_.~", two hex digits per byte, e.g.
// "start.desktop" stays as it is, "/" becomes "%2F" and the NUL byte of the ELF body becomes
// "%00". Reading through unsigned char keeps bytes above 127 positive for isalnum and for the
// digit lookups.
std::string queryValue(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      static const char* digits = "0123456789ABCDEF";
      out += '%';
      // c >> 4 is the high half of the byte and c & 15 the low half: 0x7f gives "7" then "F".
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

// The stat result is not checked: a path that cannot be read leaves info zeroed and gives 0, which
// fails the permission comparisons below.
unsigned modeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  // Keeps the setuid, setgid and sticky bits along with the permissions, so a file that carried
  // any of them would not compare equal to 0600 or 0700.
  return info.st_mode & 07777;
}

// Each test gets the service, a second service on another port (another origin), a temporary
// downloads folder, a recording of what was handed to the workspace to open, and the captured log.
class HostilePageTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (HasFatalFailure()) return;
    Bundle::main().overrideServiceBaseURL(service.baseURL());
    // A known token, so a refused message can be shown to have left it alone and a heard one to
    // have replaced it.
    APIClient::shared().cachedToken = "the user's token";
    APIClient::shared().cachedTokenExpiresAt.reset();
  }
  void TearDown() override {
    // A failed test can leave a message dialog open; answering it here keeps it from blocking the
    // next test.
    if (auto* dialog = test::openDialog()) dialog->response(Gtk::ResponseType::OK);
    drainMainLoop();
    window.reset();
    made = {};
    WebState::shared().setWebView(nullptr);
    GuiTest::TearDown();
  }

  // A factory view in a window, on `url`, finished loading.
  void open(const std::string& url) {
    // A copy of the shared environment with downloads sent to the test's folder, so nothing is
    // written in the user's own Downloads.
    auto environment = Coordinator::Environment::shared();
    environment.downloadsDirectory = [this] { return downloads.path() / "Downloads"; };
    made =
        WebViewContainer::makeWebView(URL::parse(url), std::make_shared<Coordinator>(environment));
    window = std::make_unique<Gtk::Window>();
    window->set_title("Hostile page");
    window->set_default_size(900, 600);
    window->set_child(WebKitView::widget(*made.webView));
    window->present();
    ASSERT_TRUE(runMainLoopUntil([&] {
      // Both conditions: the engine has stopped loading and the page's scripts reached "complete",
      // so its onload work has run before a test reads its globals.
      return !made.webView->isLoading() && evaluate("document.readyState") == "complete";
    })) << "the page did not load: "
        << url;
  }

  std::string evaluate(const std::string& script) {
    // Shared with the callback, so a late answer after the timeout writes into memory that is
    // still alive.
    auto out = std::make_shared<std::optional<std::string>>();
    made.webView->evaluateJavaScript(
        script, [out](std::optional<JSValue> value, std::optional<std::string> error) {
          *out = error ? std::string() : value->isString() ? *value->asString() : value->jsonText();
        });
    if (!runMainLoopUntil([&] { return out->has_value(); }, std::chrono::seconds(10)))
      ADD_FAILURE() << "the page did not answer " << script;
    // After a timeout the result is the empty string, which no test here expects.
    return out->value_or("");
  }

  // Waits for the message dialog; `text` gets the text of its labels, one a line.
  Gtk::MessageDialog* waitForDialog(std::string& text) {
    Gtk::MessageDialog* dialog = nullptr;
    // The predicate stores the dialog it found, so the pointer is set once the wait succeeds.
    if (!runMainLoopUntil([&] { return (dialog = test::openDialog()) != nullptr; })) return nullptr;
    text.clear();
    for (auto* label : test::findAll<Gtk::Label>(*dialog)) text += label->get_text() + "\n";
    return dialog;
  }

  static std::string ignoredFrom(const std::string& origin) {
    return "bridge message from " + origin + " ignored: not the service's origin";
  }

  // The frame page's two messages (token, address) were heard and refused as `origin`'s.
  void expectRefused(const std::string& origin) {
    // At least two refusals, one for the frame page's token message and one for its address
    // message.
    EXPECT_TRUE(runMainLoopUntil([&] { return log.count(ignoredFrom(origin)) >= 2; }))
        << "no refusal naming " << origin;
    // Lets anything still queued run, so a message that got through late would show in the token
    // or the opened list.
    drainMainLoop();
    EXPECT_EQ(APIClient::shared().cachedToken, std::optional<std::string>("the user's token"));
    EXPECT_TRUE(opened.opened().empty());
  }

  test::LocalService service;
  // The same pages on another port of the same host: another origin.
  test::LocalService other;
  test::TempDir downloads{"nb-gui-hostile"};
  Workspace::Recording opened;
  LogCapture log;
  std::unique_ptr<Gtk::Window> window;
  WebViewContainer::MadeWebView made;
};

TEST_F(HostilePageTest, APageOnAnotherPortOfTheServicesHostIsNotTheService) {
  open(other.url("/pages/hostile-frame.html"));
  // The frame page sets __done after posting its messages; the check is that it ran at all on the
  // other port.
  EXPECT_EQ(evaluate("window.__done === true"), "true");
  // The bridge script runs in every main frame, so the page object is there too.
  evaluate("window.NBMacBridge.openExternal('https://example.org/object'); 0");
  // Three refusals: the frame page's two messages and the openExternal call made through the page
  // object just above.
  EXPECT_TRUE(runMainLoopUntil([&] { return log.count(ignoredFrom(other.baseURL())) >= 3; }));
  expectRefused(other.baseURL());
}

TEST_F(HostilePageTest, AFrameOfAnotherOriginInAServicePageIsNotTheService) {
  open(service.url("/pages/hostile.html?frame=" + other.url("/pages/hostile-frame.html")));
  ASSERT_TRUE(runMainLoopUntil([&] { return evaluate("window.__frameDone") == "true"; }));
  expectRefused(other.baseURL());
}

TEST_F(HostilePageTest, ASandboxedFrameOfTheServicesOwnPagesIsNotTheService) {
  open(service.url("/pages/hostile.html?sandbox=allow-scripts&frame=/pages/hostile-frame.html"));
  ASSERT_TRUE(runMainLoopUntil([&] { return evaluate("window.__frameDone") == "true"; }));
  // A frame sandboxed without allow-same-origin has an opaque origin, which serializes as "null".
  expectRefused("null");
}

// The same frame, of the service's own origin and not sandboxed, is heard: the refusals above
// are the origin rule's, not a frame that never spoke.
TEST_F(HostilePageTest, AFrameOfTheServicesOwnOriginIsHeard) {
  // The same frame page as above; here its forged token and address are expected to arrive, which
  // proves the frame does speak.
  open(service.url("/pages/hostile.html?frame=/pages/hostile-frame.html"));
  ASSERT_TRUE(runMainLoopUntil([] {
    return APIClient::shared().cachedToken == std::optional<std::string>("forged-token");
  }));
  ASSERT_TRUE(runMainLoopUntil([&] { return !opened.opened().empty(); }));
  EXPECT_EQ(opened.opened()[0],
            (Workspace::Opened{Workspace::Opened::Kind::url, "https://example.org/forged"}));
}

TEST_F(HostilePageTest, ScriptClicksOpenNothingOutsideAndAUsersClickDoes) {
  open(service.url("/pages/hostile.html?clicks=1"));
  // Waits until the page's own counter of scripted clicks reaches six, so every scripted click has
  // been made before the log is read.
  ASSERT_TRUE(runMainLoopUntil([&] { return evaluate("String(window.__clicked)") == "6"; }));
  for (const char* link : {"foo:bar", "ssh://host.example/", "smb://server/share",
                           "mailto:someone@example.org", "https://example.org/scripted"}) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      // Exactly one refusal line for each of the five addresses: a link refused twice or not at
      // all fails.
      return log.count("link to " + std::string(link) + " not opened: the user did not start it") ==
             1;
    })) << link;
  }
  drainMainLoop();
  EXPECT_TRUE(opened.opened().empty());
  EXPECT_EQ(evaluate("location.pathname + location.search"), "/pages/hostile.html?clicks=1")
      << "the page stays";

  // A click through the real pointer counts as the user's action, so this link is opened.
  test::clickElement(*made.webView, "#click-me");
  ASSERT_TRUE(runMainLoopUntil([&] { return !opened.opened().empty(); }));
  EXPECT_EQ(opened.opened(), (std::vector<Workspace::Opened>{
                                 {Workspace::Opened::Kind::url, "https://example.org/clicked"}}));
}

TEST_F(HostilePageTest, TheBridgeReadsTheWholeMessage) {
  open(service.url("/pages/hostile.html"));
  // The message with bytes after its end is posted first and the clean one second; only the clean
  // one may be opened.
  evaluate(
      "window.__postWithJunk('https://example.org/junk');"
      " window.__postClean('https://example.org/clean'); 0");
  ASSERT_TRUE(runMainLoopUntil([&] { return !opened.opened().empty(); }));
  // After the first open is seen, the queue is drained so a second open, from the junk message,
  // would also be recorded.
  drainMainLoop();
  EXPECT_EQ(opened.opened(), (std::vector<Workspace::Opened>{
                                 {Workspace::Opened::Kind::url, "https://example.org/clean"}}));
}

struct RunnableDownload {
  const char* name;
  const char* type;
  std::string body;
};

TEST_F(HostilePageTest, ADownloadThatCanRunIsSavedAndTheUserIsToldWhere) {
  // Three files that could run: a desktop entry, a shell script and the start of an ELF header.
  const RunnableDownload cases[] = {
      {"start.desktop", "application/x-desktop", "[Desktop Entry]\nType=Application\nExec=id\n"},
      {"notes", "application/x-shellscript", "echo owned\n"},
      {"report", "application/octet-stream",
       std::string("\x7f"
                   "ELF\x02\x01\x01\x00",
                   8)},
  };
  open(service.url("/pages/hostile.html"));
  int shot = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Name, type and body are each percent-encoded, so the body's newlines and NUL byte reach the
    // service intact.
    const std::string address =
        service.url("/hostile/download?name=" + queryValue(c.name) + "&type=" + queryValue(c.type) +
                    "&body=" + queryValue(c.body));
    // The JSON dump of the address is a quoted, escaped JS string literal.
    evaluate("location.href = " + nlohmann::json(address).dump() + "; 0");
    std::string text;
    Gtk::MessageDialog* dialog = waitForDialog(text);
    ASSERT_TRUE(dialog);
    // The engine may add the extension of the content type ("notes" becomes "notes.sh").
    EXPECT_NE(text.find(std::string("“") + c.name), std::string::npos) << text;
    EXPECT_NE(text.find("” was downloaded but not opened"), std::string::npos) << text;
    const fs::path root = downloads.path() / "Downloads";
    // The file lands in a folder below the downloads root, not in the root itself.
    EXPECT_NE(text.find("It was saved in " + root.string() + "/"), std::string::npos) << text;
    test::saveScreenshot(*dialog, test::artifactsDir("webparts") /
                                      ("hostile-download-" + std::to_string(++shot) + ".png"));
    dialog->response(Gtk::ResponseType::OK);
    // The dialog must be gone before the next case, or waitForDialog would find this one again.
    ASSERT_TRUE(runMainLoopUntil([] { return test::openDialog() == nullptr; }));
    EXPECT_TRUE(opened.opened().empty());
    // Only this user can enter the folders or read the file.
    EXPECT_EQ(modeOf(root), 0700u);
    // Every folder under the root and every file in those folders is checked, including those of
    // earlier cases.
    for (const auto& folder : fs::directory_iterator(root)) {
      EXPECT_EQ(modeOf(folder.path()), 0700u);
      for (const auto& file : fs::directory_iterator(folder.path())) {
        EXPECT_EQ(modeOf(file.path()), 0600u) << file.path();
      }
    }
  }
}

TEST_F(HostilePageTest, ANameTooLongForTheFileSystemIsShortenedAndTheFileSaved) {
  open(service.url("/pages/hostile.html"));
  // The click is the user's action; the download that follows it is opened, which is why the test
  // waits on the opened list and not on a dialog.
  test::clickElement(*made.webView, "h1");  // the user's action, which the download follows
  // 250 bytes of "r" plus ".csv" make a 254-byte name, which the coordinator cuts to
  // maximumDownloadNameBytes while keeping the extension.
  const std::string name = std::string(250, 'r') + ".csv";
  evaluate("location.href = " +
           nlohmann::json(service.url("/hostile/download?type=text%2Fcsv&body=a%2Cb&name=" + name))
               .dump() +
           "; 0");
  ASSERT_TRUE(runMainLoopUntil([&] { return !opened.opened().empty(); }, std::chrono::seconds(30)));
  const fs::path saved = opened.opened()[0].target;
  EXPECT_EQ(saved.extension(), ".csv");
  EXPECT_EQ(saved.filename().string().size(), Coordinator::maximumDownloadNameBytes);
  EXPECT_TRUE(fs::is_regular_file(saved));
  EXPECT_EQ(test::openDialog(), nullptr);
}

// A button whose click handler calls window.open a hundred times: the click opens one window
// (a pop-out, or an address in the browser) and the rest are refused with one log line.
TEST_F(HostilePageTest, OneClickThatAsksForAHundredWindowsOpensOne) {
  const std::string refused = "one click or key opens at most one tab or window";
  open(service.url("/pages/hostile.html"));
  test::clickElement(*made.webView, "#many-windows");
  ASSERT_TRUE(runMainLoopUntil([&] { return log.countContaining(refused) >= 1; }));
  // The first window.open of the click becomes a pop-out controller of the coordinator.
  ASSERT_TRUE(runMainLoopUntil([&] { return !made.coordinator->popoutWindowControllers.empty(); }));
  // Drains the queue so any further windows the handler asked for would have appeared before the
  // counts are taken.
  drainMainLoop();
  EXPECT_EQ(made.coordinator->popoutWindowControllers.size(), 1u);
  EXPECT_EQ(log.countContaining(refused), 1u);
  auto popout =
      std::dynamic_pointer_cast<PopoutWindow>(made.coordinator->popoutWindowControllers.back());
  ASSERT_TRUE(popout);
  // The pop-out is closed and the list is waited on to empty, so the second round starts with no
  // controllers.
  popout->requestClose();
  popout.reset();
  ASSERT_TRUE(runMainLoopUntil([&] { return made.coordinator->popoutWindowControllers.empty(); }));

  // The page's handler uses __manyURL for its windows, so this round's first window is an outside
  // address handed to the workspace instead of a pop-out.
  evaluate("window.__manyURL = 'https://203.0.113.9/many'; 0");
  // Away first: a pointer moved with --sync to where it already is waits for a motion that
  // never comes.
  test::xdotool("mousemove 0 0");
  test::clickElement(*made.webView, "#many-windows");
  // The second click adds one more refusal line, two in all.
  ASSERT_TRUE(runMainLoopUntil([&] { return log.countContaining(refused) >= 2; }));
  drainMainLoop();
  EXPECT_EQ(
      opened.opened(),
      (std::vector<Workspace::Opened>{{Workspace::Opened::Kind::url, "https://203.0.113.9/many"}}));
  EXPECT_EQ(log.countContaining(refused), 2u);
  EXPECT_TRUE(made.coordinator->popoutWindowControllers.empty());
}

// The page's script starts a download with no click of the user's: saved, not opened, and the
// user is told where.
TEST_F(HostilePageTest, ADownloadThePageStartedByItselfIsSavedNotOpened) {
  open(service.url("/pages/hostile.html"));
  // No click comes first, so this download is the page's own, which the dialog says.
  evaluate("location.href = '/hostile/download?name=table.csv&type=text%2Fcsv&body=a%2Cb'; 0");
  std::string text;
  Gtk::MessageDialog* dialog = waitForDialog(text);
  ASSERT_TRUE(dialog);
  // The name has no extension added here, so the whole quoted name can be matched.
  EXPECT_NE(text.find("“table.csv” was downloaded but not opened"), std::string::npos) << text;
  EXPECT_NE(text.find("without a click or a key press of yours"), std::string::npos) << text;
  EXPECT_NE(text.find("It was saved in " + (downloads.path() / "Downloads").string() + "/"),
            std::string::npos)
      << text;
  test::saveScreenshot(*dialog, test::artifactsDir("webparts") / "download-not-started.png");
  dialog->response(Gtk::ResponseType::OK);
  EXPECT_TRUE(opened.opened().empty());
}

// A download that runs for a while shows its name and how far it is in a window whose Cancel
// button the keyboard reaches; cancelling removes what was written.
TEST_F(HostilePageTest, ALongDownloadShowsItsProgressAndTheKeyboardCancelsIt) {
  open(service.url("/pages/hostile.html"));
  test::clickElement(*made.webView, "h1");
  // 16,000,000 bytes over 30 seconds keep the download running long enough to be seen and
  // cancelled.
  evaluate("location.href = '/hostile/slow-download?name=big.bin&bytes=16000000&seconds=30'; 0");
  DownloadsInProgress& list = DownloadsInProgress::shared();
  DownloadsWindow* shown = nullptr;
  ASSERT_TRUE(runMainLoopUntil([&] { return (shown = DownloadsWindow::current(list)) != nullptr; },
                               std::chrono::seconds(15)));
  Gtk::Window& window = shown->window();
  Gtk::Label* progress = nullptr;
  // Waits for a label such as "1.2 MB of 16.0 MB": the total is shown in decimal megabytes and the
  // amount written has moved past "0 bytes".
  ASSERT_TRUE(runMainLoopUntil([&] {
    for (auto* label : test::findAll<Gtk::Label>(window)) {
      const std::string text = label->get_text();
      if (text.ends_with(" of 16.0 MB") && !text.starts_with("0 bytes")) progress = label;
    }
    return progress != nullptr;
  }));
  std::string names;
  for (auto* label : test::findAll<Gtk::Label>(window)) names += label->get_text() + "\n";
  EXPECT_NE(names.find("big.bin"), std::string::npos) << names;
  // One download, so one progress bar, and its fraction is above zero once bytes have arrived.
  ASSERT_EQ(test::findAll<Gtk::ProgressBar>(window).size(), 1u);
  EXPECT_GT(test::findAll<Gtk::ProgressBar>(window)[0]->get_fraction(), 0.0);
  test::saveScreenshot(window, test::artifactsDir("webparts") / "download-progress.png");

  Gtk::Button* cancel = nullptr;
  // The Cancel button is found by its label; if several matched, the last one would be used.
  for (auto* button : test::findAll<Gtk::Button>(window)) {
    if (button->get_label() == "Cancel") cancel = button;
  }
  ASSERT_TRUE(cancel);
  test::focusWindow(window);
  // Up to four Tab presses, each followed by a wait of at most one second for focus to arrive on
  // Cancel.
  for (int i = 0; i < 4 && !cancel->has_focus(); ++i) {
    test::xdotool("key --clearmodifiers Tab");
    if (runMainLoopUntil([&] { return cancel->has_focus(); }, std::chrono::seconds(1))) break;
  }
  ASSERT_TRUE(cancel->has_focus()) << "Tab reaches the Cancel button";
  // Space activates the focused button, so the cancel comes from the keyboard alone.
  test::xdotool("key --clearmodifiers space");
  // Cancelling empties the list of downloads in progress, and the window closes once the list is
  // empty.
  ASSERT_TRUE(runMainLoopUntil([&] { return list.all().empty(); }));
  ASSERT_TRUE(runMainLoopUntil([&] { return DownloadsWindow::current(list) == nullptr; }));
  const fs::path root = downloads.path() / "Downloads";
  ASSERT_TRUE(runMainLoopUntil([&] { return !fs::exists(root) || fs::is_empty(root); }))
      << "the partial file and its folder are gone";
  // A download the user stopped brings no message dialog.
  EXPECT_EQ(test::openDialog(), nullptr) << "the user stopped it: nothing to tell";
  EXPECT_TRUE(opened.opened().empty());
}

TEST_F(HostilePageTest, ADownloadLargerThanTheDiskIsRefused) {
  open(service.url("/pages/hostile.html"));
  test::clickElement(*made.webView, "h1");
  // A hundred terabytes announced.
  evaluate(
      "location.href = "
      "'/hostile/slow-download?name=huge.bin&bytes=100000&announce=100000000000000'; 0");
  std::string text;
  Gtk::MessageDialog* dialog = waitForDialog(text);
  ASSERT_TRUE(dialog);
  EXPECT_NE(text.find("“huge.bin” was not downloaded"), std::string::npos) << text;
  EXPECT_NE(text.find("It needs 100.0 TB"), std::string::npos) << text;
  test::saveScreenshot(*dialog, test::artifactsDir("webparts") / "download-too-large.png");
  dialog->response(Gtk::ResponseType::OK);
  const fs::path root = downloads.path() / "Downloads";
  // Nothing was written: the root was either not created or is empty.
  EXPECT_TRUE(!fs::exists(root) || fs::is_empty(root));
  EXPECT_TRUE(DownloadsInProgress::shared().all().empty());
}

}  // namespace
}  // namespace nb
