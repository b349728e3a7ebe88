/*
 * Makes a factory dashboard view on the local service, waits for its first load to end, optionally
 * waits longer, then loads the same page with "?x=1" and lets the main loop run for four seconds.
 * Only the first load is checked; what follows the second load is observed, not asserted. The
 * tests vary the coordinator's environment (the shared one, or one with refreshOwnerGate cleared),
 * whether the view keeps its user scripts, and the pause between the two loads.
 */
#include <gtest/gtest.h>
#include "Nimbaro/service/APIClient.hpp"
#include "Nimbaro/web/Coordinator.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WebViewContainer.hpp"
#include "platform/foundation/Bundle.hpp"
#include "platform/web/WebView.hpp"
#include "platform/web/NavigationDelegate.hpp"
#include "support/GuiTest.hpp"
#include "support/LocalService.hpp"

namespace nb {
namespace {
using Coordinator = WebViewContainer::Coordinator;
class Scratch : public test::GuiTest {
 protected:
  void SetUp() override { GuiTest::SetUp(); Bundle::main().overrideServiceBaseURL(service.baseURL()); }
  void TearDown() override { made = {}; WebState::shared().setWebView(nullptr); GuiTest::TearDown(); }
  // Both loads go through the same view, so the second is a navigation of a view that has already
  // finished one page.
  void run(Coordinator::Environment env, bool withScripts, int waitMs) {
    made = WebViewContainer::makeWebView(URL::parse(service.url("/pages/dashboard.html")), std::make_shared<Coordinator>(env));
    // Removes the user scripts from the view's own configuration after the view is made, so the
    // first load may already have started with them.
    if (!withScripts) made.webView->configuration()->userContentController->removeAllUserScripts();
    ASSERT_TRUE(runMainLoopUntil([&] { return !made.webView->isLoading(); }));
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // With waitMs of 0 the deadline has passed at once and this returns after the first turn of
    // the loop.
    runMainLoopUntil([&] { return std::chrono::steady_clock::now() > until; });
    made.webView->load(WebLoadRequest(*URL::parse(service.url("/pages/dashboard.html?x=1"))));
    auto until2 = std::chrono::steady_clock::now() + std::chrono::milliseconds(4000);
    // Nothing is asserted after this wait, so the test fails only if the first load does not end.
    runMainLoopUntil([&] { return std::chrono::steady_clock::now() > until2; });
  }
  test::LocalService service;
  WebViewContainer::MadeWebView made;
};
  void plain(bool persistent, const std::string& page) {
    auto config = WebViewConfiguration::make();
    if (!persistent) config->websiteDataStore = WebsiteDataStore::nonPersistentDataStore();
    auto view = WebView::make(config);
    view->load(WebLoadRequest(*URL::parse(service.url(page))));
    ASSERT_TRUE(runMainLoopUntil([&] { return !view->isLoading(); }));
    view->load(WebLoadRequest(*URL::parse(service.url(page + "?x=1"))));
    auto until2 = std::chrono::steady_clock::now() + std::chrono::milliseconds(4000);
    runMainLoopUntil([&] { return std::chrono::steady_clock::now() > until2; });
  }
TEST_F(Scratch, E_PlainPersistent) { plain(true, "/pages/dashboard.html"); }
TEST_F(Scratch, G_PlainEphemeral) { plain(false, "/pages/dashboard.html"); }
TEST_F(Scratch, H_PlainPersistentEcho) { plain(true, "/__test/echo"); }
TEST_F(Scratch, A_Default) { run(Coordinator::Environment::shared(), true, 0); }
// The environment is a copy of the shared one, so clearing refreshOwnerGate here leaves the shared
// environment as it was.
TEST_F(Scratch, B_NoOwner) { auto e = Coordinator::Environment::shared(); e.refreshOwnerGate = nullptr; run(e, true, 0); }
TEST_F(Scratch, C_Wait3s) { run(Coordinator::Environment::shared(), true, 3000); }
TEST_F(Scratch, D_NoOwnerNoScript) { auto e = Coordinator::Environment::shared(); e.refreshOwnerGate = nullptr; run(e, false, 0); }
}
}
