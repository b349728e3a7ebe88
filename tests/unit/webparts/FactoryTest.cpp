/*
 * Checks what WebViewContainer::makeWebView and makeView build: the configuration of each new
 * view, the bridge script and its message handler, the first loads, and which view becomes current
 * in webState. The fixture swaps the view factory for one that makes FakeWebView objects and
 * appends them to the shared made list, so tests can inspect the fake behind a returned view. It
 * also checks that the bridge and the device-token observer reach the coordinator only while the
 * test still holds it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Nimbaro/web/WebViewContainer.hpp"
#include "platform/foundation/Text.hpp"
#include "unit/webparts/CoordinatorFixture.hpp"

namespace nb::test {
namespace {

class FactoryTest : public CoordinatorTest {
 protected:
  // Keeps the fake behind each returned view, so last() can reach its recorded loads and
  // evaluations.
  WebViewContainer::MadeWebView make(std::optional<URL> start) {
    auto made = WebViewContainer::makeWebView(start, makeCoordinator());
    views.push_back(std::static_pointer_cast<FakeWebView>(made.webView));
    return made;
  }
  FakeWebView& last() { return *views.back(); }

  // Shared with the fake factory, which appends every view it makes. It is declared before fakes,
  // which is built from it.
  std::shared_ptr<std::vector<std::shared_ptr<FakeWebView>>> made =
      std::make_shared<std::vector<std::shared_ptr<FakeWebView>>>();
  // Makes the container's views FakeWebView objects for the tests of this fixture.
  WebView::ScopedFactory fakes{FakeWebView::factory(made)};
  std::vector<std::shared_ptr<FakeWebView>> views;
};

TEST_F(FactoryTest, ConfiguresEveryDashboardViewAlike) {
  auto [view, coordinator] = make(url("https://nimbaro.app/stock-universe-dashboard"));
  ASSERT_EQ(made->size(), 1u);
  auto configuration = view->configuration();
  EXPECT_TRUE(configuration->websiteDataStore->isPersistent());
  EXPECT_EQ(configuration->websiteDataStore, WebsiteDataStore::defaultDataStore());
  EXPECT_EQ(configuration->preferredContentMode, WebViewConfiguration::ContentMode::desktop);
  EXPECT_TRUE(configuration->elementFullscreenEnabled);

  // Exactly one script, the bridge, runs in the main frame at document start, and one handler name
  // receives its messages.
  const auto& scripts = configuration->userContentController->userScripts();
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].source, WebViewContainer::bridgeScript());
  EXPECT_EQ(scripts[0].injectionTime, UserScript::InjectionTime::atDocumentStart);
  EXPECT_TRUE(scripts[0].forMainFrameOnly);
  EXPECT_EQ(configuration->userContentController->scriptMessageHandlerNames(),
            std::vector<std::string>{"nbMacBridge"});

  // The coordinator returned with the view is both its navigation delegate and its UI delegate.
  EXPECT_EQ(view->navigationDelegate(), coordinator);
  EXPECT_EQ(view->uiDelegate(), coordinator);
  // The engine's swipe would keep a picture of the view per history entry.
  EXPECT_FALSE(view->allowsBackForwardNavigationGestures());
  // The user agent reads as a desktop browser's, with the application's own token at the end.
  EXPECT_TRUE(text::startsWith(view->userAgent(), "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)"));
  EXPECT_TRUE(text::endsWith(view->userAgent(), " NimbaroMac/1.0"));
  EXPECT_TRUE(coordinator->tokenObserver && coordinator->tokenObserver->valid());
}

TEST_F(FactoryTest, TheBridgeScriptCarriesTheBundleIdentifierAndTheBuildsVersion) {
  const std::string script = WebViewContainer::bridgeScript();
  // Both placeholders must be replaced by the bundle's values, quoted into the script's variables.
  EXPECT_EQ(script.find("__NB_BUNDLE_IDENTIFIER__"), std::string::npos);
  EXPECT_EQ(script.find("__NB_APP_VERSION__"), std::string::npos);
  EXPECT_NE(script.find("var APP_VERSION = \"" + Bundle::main().settings().shortVersion + "\";"),
            std::string::npos);
  EXPECT_NE(script.find("var BUNDLE_ID = \"" + Bundle::main().bundleIdentifier() + "\";"),
            std::string::npos);
}

TEST_F(FactoryTest, StartsTheLoadAndBecomesTheCurrentView) {
  auto made1 = make(url("https://nimbaro.app/stock-universe-dashboard"));
  ASSERT_EQ(last().loads.size(), 1u);
  EXPECT_EQ(last().loads[0].url, url("https://nimbaro.app/stock-universe-dashboard"));
  // The start page loads with a 60-second timeout.
  EXPECT_EQ(last().loads[0].timeoutInterval, std::chrono::seconds(60));
  EXPECT_EQ(webState.webView(), made1.webView);

  auto made2 = make(std::nullopt);
  EXPECT_TRUE(last().loads.empty()) << "no start page: a blank view";
  EXPECT_EQ(webState.webView(), made2.webView) << "the last view made is current";
}

TEST_F(FactoryTest, APendingDeepLinkWinsOverTheStartPage) {
  // A deep link opened before the view exists is loaded after the start page and then consumed, so
  // the next view gets only its start page.
  webState.open(url("https://nimbaro.app/stock-detail?ticker=AAPL"));
  make(url("https://nimbaro.app/"));
  ASSERT_EQ(last().loads.size(), 2u);
  EXPECT_EQ(last().loads[0].url, url("https://nimbaro.app/"));
  EXPECT_EQ(last().loads[1].url, url("https://nimbaro.app/stock-detail?ticker=AAPL"));
  EXPECT_FALSE(webState.pendingDeepLink());
  make(url("https://nimbaro.app/"));
  EXPECT_EQ(last().loads.size(), 1u);
}

TEST_F(FactoryTest, WindowTitlesFollowTheLastViewMade) {
  std::string title;
  // One window that always accepts, and records the last title given to it.
  webState.setWindowTitleSink({[&] {
    return std::vector<WindowTitleSink::Window>{
        {[] { return true; }, [&](const std::string& t) { title = t; }}};
  }});
  auto first = make(url("https://nimbaro.app/a"));
  auto second = make(url("https://nimbaro.app/b"));
  views[1]->setTitle("Second");
  executor.runUntilIdle();
  EXPECT_EQ(title, "Second");
  views[0]->setTitle("First");
  executor.runUntilIdle();
  // A title change in an earlier view is ignored once a later view is current.
  EXPECT_EQ(title, "Second");
}

TEST_F(FactoryTest, TheBridgeReachesTheCoordinatorOnlyWhileItLives) {
  auto [view, coordinator] = make(url("https://nimbaro.app/"));
  auto& fake = last();
  // A token posted through the bridge reaches the API cache while the coordinator lives.
  fake.postScriptMessage("nbMacBridge", {{"action", "clerkToken"}, {"value", "t1"}},
                         "https://nimbaro.app");
  executor.runUntilIdle();
  EXPECT_EQ(api.cachedToken, std::optional<std::string>("t1"));

  std::weak_ptr<Coordinator> weak = coordinator;
  // Dropping the test's reference frees the coordinator. The second token is then dropped without
  // a throw, and the cache keeps "t1".
  coordinator.reset();
  EXPECT_TRUE(weak.expired()) << "the view's configuration does not keep its coordinator";
  EXPECT_NO_THROW(fake.postScriptMessage("nbMacBridge", {{"action", "clerkToken"}, {"value", "t2"}},
                                         "https://nimbaro.app"));
  executor.runUntilIdle();
  EXPECT_EQ(api.cachedToken, std::optional<std::string>("t1"));
}

TEST_F(FactoryTest, TheDeviceTokenObserverLivesWithItsCoordinator) {
  auto [view, coordinator] = make(url("https://nimbaro.app/"));
  // A device-token notification becomes one script evaluation in the current view, and none once
  // the coordinator is gone.
  center.post("NimbaroAPNsTokenReceived", std::string("00ff"));
  executor.runUntilIdle();
  EXPECT_EQ(last().evaluations.size(), 1u) << "injected into the current view";
  coordinator.reset();
  center.post("NimbaroAPNsTokenReceived", std::string("00ff"));
  executor.runUntilIdle();
  EXPECT_EQ(last().evaluations.size(), 1u);
}

TEST_F(FactoryTest, TheSinglePageContainerStartsOnTheServiceRoot) {
  // makeView takes no start address: it loads the service root and becomes the current view.
  auto view = WebViewContainer::makeView(makeCoordinator());
  auto& fake = *made->back();
  ASSERT_EQ(fake.loads.size(), 1u);
  EXPECT_EQ(fake.loads[0].url, url("https://nimbaro.app/"));
  EXPECT_EQ(webState.webView(), view);
}

}  // namespace
}  // namespace nb::test
