// The local service's pages at the addresses the application opens — the start page, the
// dashboard, the section pages, stock pages — in a real web view: each is the dashboard, named
// after its address the way the application names such a tab, and a page that moves itself to
// another address reports it without loading a new document.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "Nimbaro/web/Coordinator.hpp"
#include "Nimbaro/web/WebState.hpp"
#include "Nimbaro/web/WebViewContainer.hpp"
#include "Nimbaro/web/WorkspaceController.hpp"
#include "platform/web/WebKitView.hpp"
#include "platform/web/WebLoadRequest.hpp"
#include "platform/web/WebView.hpp"
#include "support/GuiTest.hpp"
#include "support/LocalService.hpp"

namespace nb {
namespace {

using test::GuiTest;

class ServicePagesTest : public GuiTest {
 protected:
  static void SetUpTestSuite() { service_ = std::make_unique<test::LocalService>(); }
  static void TearDownTestSuite() { service_.reset(); }

  void SetUp() override {
    GuiTest::SetUp();
    WebViewContainer::Coordinator::Environment environment;
    environment.webState = &webState;
    made = WebViewContainer::makeWebView(
        std::nullopt, std::make_shared<WebViewContainer::Coordinator>(environment));
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(1024, 700);
    window->set_child(WebKitView::widget(*made.webView));
    window->present();
  }
  void TearDown() override {
    if (window) window->unset_child();
    window.reset();
    made = {};
    GuiTest::TearDown();
  }

  // Loads the address and waits until the page is complete; its title then.
  std::optional<std::string> open(const std::string& path) {
    const std::string address = service_->url(path);
    made.webView->load(WebLoadRequest(*URL::parse(address)));
    const bool loaded = runMainLoopUntil(
        [&] {
          return made.webView->url() && made.webView->url()->absoluteString() == address &&
                 !made.webView->isLoading() && text("document.readyState") == "complete";
        },
        std::chrono::seconds(30));
    if (!loaded) return std::nullopt;
    return made.webView->title();
  }

  std::string text(const std::string& script) {
    auto out = std::make_shared<std::optional<std::string>>();
    made.webView->evaluateJavaScript(
        script, [out](std::optional<JSValue> value, std::optional<std::string> error) {
          *out = error || !value ? std::string() : value->asString().value_or(value->jsonText());
        });
    if (!runMainLoopUntil([&] { return out->has_value(); }, std::chrono::seconds(10)))
      ADD_FAILURE() << "the page did not answer " << script;
    return out->value_or("");
  }

  static inline std::unique_ptr<test::LocalService> service_;
  WebState webState;
  WebViewContainer::MadeWebView made;
  std::unique_ptr<Gtk::Window> window;
};

TEST_F(ServicePagesTest, EveryAddressTheApplicationOpensShowsTheDashboardNamedAfterIt) {
  struct Case {
    std::string path;
    std::string name;
  };
  const Case cases[] = {
      {"/", "Dashboard"},
      {"/stock-universe-dashboard", "Dashboard"},
      {"/stock-universe-dashboard?tab=watchlist", "Dashboard"},
      {"/daytradesignals", "Day Trade"},
      {"/swingtradesignals", "Swing Trade"},
      {"/longterm-signals", "Long Term"},
      {"/intelligence", "NB Intelligence"},
      {"/pro-charts", "Pro Charts"},
      {"/news", "News"},
      {"/briefings", "Briefings"},
      {"/screener", "Pro Screener"},
      {"/profile", "Profile"},
      {"/pricing", "Pricing"},
      {"/install", "Install"},
      {"/stock-detail?ticker=nvda", "NVDA"},
      {"/etf-detail?ticker=SPY", "SPY"},
      {"/stock/AAPL", "AAPL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::optional<std::string> title = open(c.path);
    ASSERT_TRUE(title) << "did not load";
    EXPECT_EQ(*title, c.name + " — Nimbaro Fixture | Signals");
    EXPECT_EQ(text("document.getElementById('heading').textContent"), c.name);
    // The page's title, cleaned, is the title the application gives a tab at that address, so a
    // tab keeps its title when the page reports its own.
    EXPECT_EQ(WorkspaceController::cleanPageTitle(title),
              WorkspaceController::autoTitle(*URL::parse(service_->url(c.path))));
    EXPECT_EQ(text("String(window.bump())"), "1");
  }
  EXPECT_EQ(text("document.querySelector('#sections a.current') === null ? 'none' : "
                 "document.querySelector('#sections a.current').textContent"),
            "none");
  open("/daytradesignals");
  EXPECT_EQ(text("document.querySelector('#sections a.current').textContent"), "Day Trade");
}

TEST_F(ServicePagesTest, APageMovesItselfWithoutLoadingANewDocument) {
  service_->reset();
  ASSERT_TRUE(open("/stock-universe-dashboard?moveto=/news%3Fday%3D2"));
  ASSERT_TRUE(runMainLoopUntil(
      [&] {
        return made.webView->url() &&
               made.webView->url()->absoluteString() == service_->url("/news?day=2") &&
               made.webView->title() == "News — Nimbaro Fixture | Signals";
      },
      std::chrono::seconds(10)))
      << made.webView->title().value_or("(no title)");
  EXPECT_EQ(text("document.getElementById('heading').textContent"), "News");
  // The same document: nothing was asked of the service for the new address.
  EXPECT_TRUE(service_->requests("/news").empty());
  // Addresses of other sites are not followed.
  ASSERT_TRUE(open("/stock-universe-dashboard?moveto=//example.org/x"));
  ASSERT_TRUE(
      runMainLoopUntil([&] { return text("String(window.__fixtureMoveHandled)") == "true"; },
                       std::chrono::seconds(10)))
      << "the page had its turn to move";
  EXPECT_EQ(made.webView->url()->path(), "/stock-universe-dashboard");
}

}  // namespace
}  // namespace nb
