// Factory-made dashboard views (WebKitGTK) against the local service's fixture pages, with the
// bridge script, the stand-in sign-in library and the coordinator's rules all real.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Nimbaro/service/APIClient.hpp"
#include "Nimbaro/web/Coordinator.hpp"
#include "Nimbaro/web/OwnerGate.hpp"
#include "Nimbaro/web/PopoutWindow.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WebViewContainer.hpp"
#include "gui/webparts/PagePointer.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UUID.hpp"
#include "platform/ui/Workspace.hpp"
#include "platform/web/WebKitView.hpp"
#include "platform/web/WebView.hpp"
#include "support/GuiTest.hpp"
#include "support/LocalService.hpp"
#include "support/TempDir.hpp"

namespace nb {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Coordinator = WebViewContainer::Coordinator;

// The stand-in sign-in library issues tokens with this expiry for this user.
constexpr double kTokenExpiry = 4102444800;
constexpr const char* kUser = "user_gui";

std::string header(const json& request, const std::string& name) {
  for (const auto& h : request.at("headers")) {
    if (text::lowercased(h.at(0).get<std::string>()) == text::lowercased(name)) {
      return h.at(1).get<std::string>();
    }
  }
  return {};
}

class DashboardViewTest : public test::GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    if (HasFatalFailure()) return;
    // The local service is the service: its host is the first in-app host.
    Bundle::main().overrideServiceBaseURL(service.baseURL());
    APIClient::shared().cachedToken.reset();
    APIClient::shared().cachedTokenExpiresAt.reset();
  }
  void TearDown() override {
    window.reset();
    made = {};
    WebState::shared().setWebView(nullptr);
    GuiTest::TearDown();
  }

  std::string pageURL(const std::string& query = "") const {
    std::string q = "?user=" + std::string(kUser) +
                    "&exp=" + std::to_string(static_cast<long long>(kTokenExpiry));
    if (!query.empty()) q += "&" + query;
    return service.url("/pages/dashboard.html" + q);
  }

  // A factory view on the fixture dashboard, finished loading.
  void openDashboard(const std::string& query = "") {
    auto environment = Coordinator::Environment::shared();
    environment.downloadsDirectory = [this] { return downloads.path() / "Downloads"; };
    made = WebViewContainer::makeWebView(URL::parse(pageURL(query)),
                                         std::make_shared<Coordinator>(environment));
    // Shown in a window, as the application shows its dashboard.
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(1024, 700);
    window->set_child(WebKitView::widget(*made.webView));
    window->present();
    waitForPage(pageURL(query));
  }

  void waitForPage(const std::string& url) {
    ASSERT_TRUE(runMainLoopUntil([&] {
      auto shown = made.webView->url();
      return shown && shown->absoluteString() == url && !made.webView->isLoading() &&
             evaluate("document.readyState") == "complete";
    })) << "the dashboard did not load: "
        << url;
  }

  // The script's result as JSON text ("" when it failed).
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

  bool signedIn() {
    return runMainLoopUntil([] { return APIClient::shared().cachedToken.has_value(); });
  }

  test::LocalService service;
  test::TempDir downloads{"nb-gui-downloads"};
  Workspace::Recording opened;
  std::unique_ptr<Gtk::Window> window;
  WebViewContainer::MadeWebView made;
};

TEST_F(DashboardViewTest, TheUserAgentReachesTheService) {
  openDashboard();
  auto seen = service.waitForRequests([](const json& requests) { return !requests.empty(); });
  ASSERT_TRUE(seen);
  const auto page = service.requests("/pages/dashboard.html");
  ASSERT_FALSE(page.empty());
  const std::string agent = header(page.back(), "User-Agent");
  EXPECT_EQ(agent, std::string(WebViewContainer::userAgent));
  EXPECT_EQ(WebState::shared().webView(), made.webView);
}

TEST_F(DashboardViewTest, TheBridgeIsInstalledAndThePagesTokenLandsInTheCache) {
  openDashboard();
  EXPECT_EQ(evaluate("window.NBMacBridge.platform"), "macos");
  EXPECT_EQ(evaluate("window.NBMacBridge.bundleId"), Bundle::main().bundleIdentifier());
  EXPECT_EQ(evaluate("document.documentElement.classList.contains('is-native-app') && "
                     "document.documentElement.classList.contains('is-mac-app')"),
            "true");
  ASSERT_TRUE(signedIn());
  auto& api = APIClient::shared();
  ASSERT_TRUE(api.cachedTokenExpiresAt);
  EXPECT_EQ(api.cachedTokenExpiresAt->timeIntervalSince1970(), kTokenExpiry);
  EXPECT_EQ(std::count(api.cachedToken->begin(), api.cachedToken->end(), '.'), 2);

  // Signing out in the page clears the cache.
  evaluate("window.Clerk.signOut(); 0");
  ASSERT_TRUE(runMainLoopUntil([] { return !APIClient::shared().cachedToken; }));
  EXPECT_FALSE(api.cachedTokenExpiresAt);
}

TEST_F(DashboardViewTest, AnExternalLinkIsRefusedAndHandedToTheDefaultBrowser) {
  openDashboard();
  // The user's click: a script's click() opens nothing outside (the hostile page's tests).
  test::clickElement(*made.webView, "#external");
  ASSERT_TRUE(runMainLoopUntil([&] { return !opened.opened().empty(); }));
  EXPECT_EQ(opened.opened()[0],
            (Workspace::Opened{Workspace::Opened::Kind::url, "https://example.org/elsewhere"}));
  EXPECT_EQ(evaluate("location.href"), pageURL());
}

TEST_F(DashboardViewTest, AnExternalAddressFromThePageObjectOpensInTheBrowser) {
  openDashboard();
  evaluate(
      "window.NBMacBridge.openExternal('https://example.org/docs'); "
      "window.NBMacBridge.openExternal('file:///etc/passwd'); 0");
  ASSERT_TRUE(runMainLoopUntil([&] { return !opened.opened().empty(); }));
  drainMainLoop();
  EXPECT_EQ(
      opened.opened(),
      (std::vector<Workspace::Opened>{{Workspace::Opened::Kind::url, "https://example.org/docs"}}));
}

// The user clicks the export link: the file is theirs to open.
TEST_F(DashboardViewTest, AFileThePageCannotShowIsDownloadedAndOpened) {
  openDashboard();
  test::clickElement(*made.webView, "#export");
  ASSERT_TRUE(runMainLoopUntil([&] { return !opened.opened().empty(); }, std::chrono::seconds(30)));
  const auto& file = opened.opened()[0];
  ASSERT_EQ(file.kind, Workspace::Opened::Kind::file);
  const fs::path path = file.target;
  EXPECT_EQ(path.filename(), "export.zip");
  EXPECT_TRUE(UUID::parse(path.parent_path().filename().string()));
  EXPECT_EQ(path.parent_path().parent_path(), downloads.path() / "Downloads");
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  std::ifstream original(fs::path(NB_SOURCE_DIR) / "tests/fixtures/service/pages/export.zip");
  std::stringstream expected;
  expected << original.rdbuf();
  EXPECT_EQ(content.str(), expected.str());
  EXPECT_TRUE(made.coordinator->downloadDestinations.empty());
}

TEST_F(DashboardViewTest, TheOwnerFlagFollowsThePage) {
  OwnerGate::shared().publish(false);
  openDashboard("owner=1");
  ASSERT_TRUE(runMainLoopUntil([] { return OwnerGate::shared().canSeeTrading.get(); }));
  made.webView->load(WebLoadRequest(*URL::parse(pageURL())));
  waitForPage(pageURL());
  EXPECT_TRUE(runMainLoopUntil([] { return !OwnerGate::shared().canSeeTrading.get(); }));
}

TEST_F(DashboardViewTest, ADeviceTokenReachesThePageAndIsRegisteredWithTheService) {
  openDashboard();
  ASSERT_TRUE(signedIn());
  const std::string token = "00aa11bb22cc33dd44ee55ff66778899aabbccddeeff00112233445566778899";
  NotificationCenter::defaultCenter().post("NimbaroAPNsTokenReceived", token);

  // What the page's own listener saw of the event.
  const json expectedEvents =
      json::array({{{"type", "nimbaro-mac-token"}, {"deviceToken", token}}});
  json seenEvents;
  ASSERT_TRUE(runMainLoopUntil([&] {
    seenEvents = json::parse(evaluate("JSON.stringify(window.__fixtureEvents.filter(function (e) {"
                                      " return e.type === 'nimbaro-mac-token'; }))"),
                             nullptr, false);
    return seenEvents == expectedEvents;
  })) << seenEvents.dump();
  EXPECT_EQ(evaluate("window.NBMacBridge.deviceToken"), token);

  std::optional<json> registered;
  ASSERT_TRUE(runMainLoopUntil([&] {
    auto r = service.requests("/api/push/register-ios");
    if (r.empty()) return false;
    registered = r.back();
    return true;
  }));
  EXPECT_EQ(registered->at("method"), "POST");
  const std::string expectedBody = "{\"user_id\":\"" + std::string(kUser) +
                                   "\",\"device_token\":\"" + token +
                                   "\",\"platform\":\"macos\",\"app_version\":\"" +
                                   Bundle::main().settings().shortVersion + "\","
                                   "\"bundle_id\":\"" +
                                   Bundle::main().bundleIdentifier() + "\"}";
  // The service may record a request before its body has arrived; its length is known then.
  EXPECT_EQ(header(*registered, "Content-Length"), std::to_string(expectedBody.size()));
  const std::string body = registered->at("body").get<std::string>();
  if (!body.empty()) {
    EXPECT_EQ(body, expectedBody);
  }
  EXPECT_EQ(header(*registered, "Content-Type"), "application/json");
}

TEST_F(DashboardViewTest, SwitchingSectionsLoadsSectionPagesOrTheDashboardWithItsTab) {
  openDashboard();
  // Away from the dashboard page, a section without a page of its own goes to the dashboard.
  WebState::shared().switchTab("market");
  ASSERT_TRUE(
      runMainLoopUntil([&] { return !service.requests("/stock-universe-dashboard").empty(); }));
  EXPECT_EQ(service.requests("/stock-universe-dashboard").back().at("query"),
            (json{{"tab", "market"}}));

  WebState::shared().switchTab("daytrade");
  EXPECT_TRUE(runMainLoopUntil([&] { return !service.requests("/daytradesignals").empty(); }));
}

TEST_F(DashboardViewTest, ABlankWindowOpensAsAPopoutTitledNimbaro) {
  openDashboard();
  evaluate("window.open('', '_blank', 'width=640,height=480'); 0");
  ASSERT_TRUE(runMainLoopUntil([&] { return !made.coordinator->popoutWindowControllers.empty(); }));
  auto popout =
      std::dynamic_pointer_cast<PopoutWindow>(made.coordinator->popoutWindowControllers[0]);
  ASSERT_TRUE(popout);
  EXPECT_EQ(popout->title(), "Nimbaro");
  EXPECT_EQ(popout->defaultWidth(), 640);
  EXPECT_EQ(popout->defaultHeight(), 480);
  EXPECT_TRUE(popout->isVisible());
  EXPECT_EQ(popout->webView()->userAgent(), std::string(WebViewContainer::userAgent));
  EXPECT_EQ(WebState::shared().webView(), made.webView) << "a pop-out never becomes current";

  popout->requestClose();
  popout.reset();
  EXPECT_TRUE(runMainLoopUntil([&] { return made.coordinator->popoutWindowControllers.empty(); }));
}

// A page asking for a window of an in-app page gets a tab or goes there itself, and the
// engine hears a plain "no window" without a warning.
TEST_F(DashboardViewTest, AnInAppWindowRequestOpensThePageWithoutAWarning) {
  openDashboard();
  int warnings = 0;
  const guint handler = g_log_set_handler(
      nullptr, G_LOG_LEVEL_WARNING,
      [](const gchar*, GLogLevelFlags, const gchar* message, gpointer count) {
        if (message &&
            std::string_view(message).find("makeRelatedWebView") != std::string_view::npos) {
          ++*static_cast<int*>(count);
        }
      },
      &warnings);
  const std::size_t before = service.requests("/pages/dashboard.html").size();
  evaluate("window.open('" + pageURL("second=1") + "', '_blank'); 0");
  EXPECT_TRUE(
      runMainLoopUntil([&] { return service.requests("/pages/dashboard.html").size() > before; }));
  g_log_remove_handler(nullptr, handler);
  EXPECT_EQ(warnings, 0);
  EXPECT_TRUE(made.coordinator->popoutWindowControllers.empty());
}

// The size a page asks for, or 1200 × 720 when it asks for none, whatever size the opener's
// window has and however much of it the page's view takes.
TEST_F(DashboardViewTest, PopoutsTakeTheRequestedSizeOr1200By720) {
  struct Case {
    const char* script;
    int width;
    int height;
  };
  const Case cases[] = {
      {"window.open('about:blank'); 0", 1200, 720},
      {"window.open('', '_blank'); 0", 1200, 720},
      {"window.open('about:blank', '_blank', 'width=640,height=480'); 0", 640, 480},
      {"window.open('about:blank', '_blank', 'width=700'); 0", 700, 720},
  };
  openDashboard();
  // The page's view shares its window with a column, as it does with the sidebar.
  WebKitView::widget(*made.webView).set_margin_start(220);
  window->set_default_size(1440, 900);
  drainMainLoop();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // The user's click in the page: each click opens one window. The pointer leaves first, or
    // moving it with --sync to where it already is would wait for a motion that never comes.
    auto corner = test::screenPoint(WebKitView::widget(*made.webView), 4, 4);
    ASSERT_TRUE(corner);
    test::xdotool("mousemove 0 0");
    test::clickAt(*corner);
    drainMainLoop();
    evaluate(c.script);
    ASSERT_TRUE(
        runMainLoopUntil([&] { return !made.coordinator->popoutWindowControllers.empty(); }));
    auto popout =
        std::dynamic_pointer_cast<PopoutWindow>(made.coordinator->popoutWindowControllers.back());
    ASSERT_TRUE(popout);
    EXPECT_EQ(popout->defaultWidth(), c.width);
    EXPECT_EQ(popout->defaultHeight(), c.height);
    popout->requestClose();
    popout.reset();
    ASSERT_TRUE(
        runMainLoopUntil([&] { return made.coordinator->popoutWindowControllers.empty(); }));
  }
}

}  // namespace
}  // namespace nb
