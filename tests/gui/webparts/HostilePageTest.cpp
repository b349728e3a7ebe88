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
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WebViewContainer.hpp"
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

std::string queryValue(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      static const char* digits = "0123456789ABCDEF";
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

unsigned modeOf(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

class HostilePageTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (HasFatalFailure()) return;
    Bundle::main().overrideServiceBaseURL(service.baseURL());
    APIClient::shared().cachedToken = "the user's token";
    APIClient::shared().cachedTokenExpiresAt.reset();
  }
  void TearDown() override {
    if (auto* dialog = test::openDialog()) dialog->response(Gtk::ResponseType::OK);
    drainMainLoop();
    window.reset();
    made = {};
    WebState::shared().setWebView(nullptr);
    GuiTest::TearDown();
  }

  // A factory view in a window, on `url`, finished loading.
  void open(const std::string& url) {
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
      return !made.webView->isLoading() && evaluate("document.readyState") == "complete";
    })) << "the page did not load: "
        << url;
  }

  std::string evaluate(const std::string& script) {
    auto out = std::make_shared<std::optional<std::string>>();
    made.webView->evaluateJavaScript(
        script, [out](std::optional<JSValue> value, std::optional<std::string> error) {
          *out = error ? std::string() : value->isString() ? *value->asString() : value->jsonText();
        });
    if (!runMainLoopUntil([&] { return out->has_value(); }, std::chrono::seconds(10)))
      ADD_FAILURE() << "the page did not answer " << script;
    return out->value_or("");
  }

  static std::string ignoredFrom(const std::string& origin) {
    return "bridge message from " + origin + " ignored: not the service's origin";
  }

  // The frame page's two messages (token, address) were heard and refused as `origin`'s.
  void expectRefused(const std::string& origin) {
    EXPECT_TRUE(runMainLoopUntil([&] { return log.count(ignoredFrom(origin)) >= 2; }))
        << "no refusal naming " << origin;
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
  EXPECT_EQ(evaluate("window.__done === true"), "true");
  // The bridge script runs in every main frame, so the page object is there too.
  evaluate("window.NBMacBridge.openExternal('https://example.org/object'); 0");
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
  expectRefused("null");
}

// The same frame, of the service's own origin and not sandboxed, is heard: the refusals above
// are the origin rule's, not a frame that never spoke.
TEST_F(HostilePageTest, AFrameOfTheServicesOwnOriginIsHeard) {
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
  ASSERT_TRUE(runMainLoopUntil([&] { return evaluate("String(window.__clicked)") == "6"; }));
  for (const char* link : {"foo:bar", "ssh://host.example/", "smb://server/share",
                           "mailto:someone@example.org", "https://example.org/scripted"}) {
    EXPECT_TRUE(runMainLoopUntil([&] {
      return log.count("link to " + std::string(link) + " not opened: the user did not start it") ==
             1;
    })) << link;
  }
  drainMainLoop();
  EXPECT_TRUE(opened.opened().empty());
  EXPECT_EQ(evaluate("location.pathname + location.search"), "/pages/hostile.html?clicks=1")
      << "the page stays";

  test::clickElement(*made.webView, "#click-me");
  ASSERT_TRUE(runMainLoopUntil([&] { return !opened.opened().empty(); }));
  EXPECT_EQ(opened.opened(), (std::vector<Workspace::Opened>{
                                 {Workspace::Opened::Kind::url, "https://example.org/clicked"}}));
}

TEST_F(HostilePageTest, TheBridgeReadsTheWholeMessage) {
  open(service.url("/pages/hostile.html"));
  evaluate(
      "window.__postWithJunk('https://example.org/junk');"
      " window.__postClean('https://example.org/clean'); 0");
  ASSERT_TRUE(runMainLoopUntil([&] { return !opened.opened().empty(); }));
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
    const std::string address =
        service.url("/hostile/download?name=" + queryValue(c.name) + "&type=" + queryValue(c.type) +
                    "&body=" + queryValue(c.body));
    evaluate("location.href = " + nlohmann::json(address).dump() + "; 0");
    Gtk::MessageDialog* dialog = nullptr;
    ASSERT_TRUE(runMainLoopUntil([&] { return (dialog = test::openDialog()) != nullptr; }));
    std::string text;
    for (auto* label : test::findAll<Gtk::Label>(*dialog)) text += label->get_text() + "\n";
    // The engine may add the extension of the content type ("notes" becomes "notes.sh").
    EXPECT_NE(text.find(std::string("“") + c.name), std::string::npos) << text;
    EXPECT_NE(text.find("” was downloaded but not opened"), std::string::npos) << text;
    const fs::path root = downloads.path() / "Downloads";
    EXPECT_NE(text.find("It was saved in " + root.string() + "/"), std::string::npos) << text;
    test::saveScreenshot(*dialog, test::artifactsDir("webparts") /
                                      ("hostile-download-" + std::to_string(++shot) + ".png"));
    dialog->response(Gtk::ResponseType::OK);
    ASSERT_TRUE(runMainLoopUntil([] { return test::openDialog() == nullptr; }));
    EXPECT_TRUE(opened.opened().empty());
    // Only this user can enter the folders or read the file.
    EXPECT_EQ(modeOf(root), 0700u);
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

}  // namespace
}  // namespace nb
